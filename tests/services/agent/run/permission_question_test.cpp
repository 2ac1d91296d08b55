// The permission gate with its question to the user, against a temp database and the loopback
// account-server fake.
#include "services/agent/run/permission_question.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/queries.h"
#include "services/agent/loop_fixture.h"
#include "services/agent/run/agent_state.h"
#include "services/permission/permission_store.h"
#include "support/wait_limit.h"

namespace quenlow::services::agent::testing {
namespace {

namespace fake = fakes::account;
using Json = nlohmann::json;
using permission::PermissionMode;

enum class Gate { kAllow, kRefuse, kAsk };

std::string to_string(Gate gate) {
  switch (gate) {
    case Gate::kAllow:
      return "allow";
    case Gate::kRefuse:
      return "refuse";
    case Gate::kAsk:
      return "ask";
  }
  return "?";
}

class PermissionQuestionTest : public LoopTest {
 protected:
  // What the gate does with the call: a question is seen by its event (the wait then ends at
  // once on a cancelled token).
  Gate gate(PermissionMode mode, const std::string& tool, const Json& arguments) {
    const std::size_t asked = events_.payloads("agent:permission_request").size();
    const runtime::CancellationToken token;
    token.cancel();
    const bool allowed = check_tool_permission(
        {env_, chat_id_, tool, arguments, "m", "reason given", mode, token, dir_.path()});
    if (allowed) return Gate::kAllow;
    return events_.payloads("agent:permission_request").size() > asked ? Gate::kAsk : Gate::kRefuse;
  }

  // A run whose first reply calls Bash with `command` after writing `content`; `then` are the
  // inference answers after it.
  std::future<AgentRunResult> start_bash_run(const std::string& command, const std::string& content,
                                             const std::vector<fakes::ScriptedResponse>& then) {
    std::vector<std::string> payloads;
    if (!content.empty()) payloads.push_back(fake::content_delta(content));
    payloads.push_back(
        fake::tool_call_delta(0, "call-b", "Bash", Json{{"command", command}}.dump()));
    payloads.push_back(fake::finish_event("tool_calls"));
    fake::add_inference(server_, fake::streamed(payloads));
    for (const fakes::ScriptedResponse& response : then) fake::add_inference(server_, response);
    return std::async(std::launch::async, [this] { return run("clean up"); });
  }

  Json wait_for_question() {
    EXPECT_TRUE(events_.wait_for([](const std::vector<Event>& events) {
      for (const Event& event : events) {
        if (event.name == "agent:permission_request") return true;
      }
      return false;
    }));
    return Json::parse(events_.payloads("agent:permission_request").at(0));
  }

  void answer(const Json& question, bool yes) {
    std::optional<permission::PendingPermission> pending =
        permissions_->take(question["tool_use_id"]);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->chat_id, chat_id_);
    EXPECT_EQ(pending->tool_name, "Bash");
    pending->responder.send(yes);
  }
};

TEST_F(PermissionQuestionTest, ModesTimesTools) {
  struct Call {
    std::string tool;
    Json arguments;
  };
  const std::vector<Call> calls = {
      {"Read", {{"file_path", "/a"}}},      {"TodoWrite", {{"todos", Json::array()}}},
      {"Write", {{"file_path", "/a"}}},     {"Bash", {{"command", "ls -la"}}},
      {"Bash", {{"command", "rm -rf /x"}}}, {"mcp__s__t", Json::object()},
  };
  constexpr Gate A = Gate::kAllow, R = Gate::kRefuse, Q = Gate::kAsk;
  const std::vector<std::pair<PermissionMode, std::vector<Gate>>> table = {
      {PermissionMode::kDefault, {A, A, A, A, Q, A}},
      {PermissionMode::kAcceptEdits, {A, A, A, A, Q, A}},
      {PermissionMode::kPlan, {A, A, R, R, R, R}},
      {PermissionMode::kAuto, {A, A, A, A, A, A}},
      {PermissionMode::kBypassPermissions, {A, A, A, A, A, A}},
      {PermissionMode::kDontAsk, {R, R, R, R, R, R}},
  };
  for (const auto& [mode, expected] : table) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(to_string(gate(mode, calls[i].tool, calls[i].arguments)), to_string(expected[i]))
          << permission::to_string(mode) << " " << calls[i].tool << " " << calls[i].arguments;
    }
  }
  EXPECT_EQ(permissions_->size(), 0U);
}

// The stored answers of the chat come before the mode's rules, as rows of tool_permissions:
// DontAsk runs exactly what the chat allowed, Plan runs an always-allowed tool, an allowed Bash
// runs whatever its command; a deny row or an allow without always-allow counts for nothing,
// and another chat is not affected.
TEST_F(PermissionQuestionTest, StoredAlwaysAllowAnswersComeBeforeTheModesBlock) {
  const Json rm = {{"command", "rm -rf /x"}};
  for (const char* tool : {"Bash", "Write", "mcp__s__t", "Read"}) {
    permission::record_tool_permission(pool_, chat_id_, tool, "allow", true);
  }
  permission::record_tool_permission(pool_, chat_id_, "Edit", "deny", true);
  permission::record_tool_permission(pool_, chat_id_, "Glob", "allow", false);
  permission::record_tool_permission(pool_, chat_id_, "mcp__s__other", "allow", true);
  struct Row {
    PermissionMode mode;
    std::string tool;
    Json arguments;
    Gate gate;
  };
  const std::vector<Row> rows = {
      {PermissionMode::kDontAsk, "Read", {}, Gate::kAllow},
      {PermissionMode::kDontAsk, "Bash", rm, Gate::kAllow},
      {PermissionMode::kDontAsk, "Write", {}, Gate::kAllow},
      {PermissionMode::kDontAsk, "mcp__s__t", {}, Gate::kAllow},
      {PermissionMode::kDontAsk, "Edit", {}, Gate::kRefuse},
      {PermissionMode::kDontAsk, "Glob", {}, Gate::kRefuse},
      {PermissionMode::kDontAsk, "Grep", {}, Gate::kRefuse},
      {PermissionMode::kPlan, "Bash", rm, Gate::kAllow},
      {PermissionMode::kPlan, "Write", {}, Gate::kAllow},
      {PermissionMode::kPlan, "mcp__s__t", {}, Gate::kAllow},
      {PermissionMode::kPlan, "mcp__s__t2", {}, Gate::kRefuse},
      {PermissionMode::kPlan, "Edit", {}, Gate::kRefuse},
      {PermissionMode::kPlan, "TodoWrite", {}, Gate::kAllow},
      {PermissionMode::kDefault, "Bash", rm, Gate::kAllow},
      {PermissionMode::kAcceptEdits, "Bash", rm, Gate::kAllow},
      {PermissionMode::kAuto, "Bash", rm, Gate::kAllow},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(to_string(gate(row.mode, row.tool, row.arguments)), to_string(row.gate))
        << permission::to_string(row.mode) << " " << row.tool;
  }

  chat_id_ = db::queries::create_chat(pool_, std::nullopt, std::nullopt, std::nullopt).id;
  EXPECT_EQ(gate(PermissionMode::kDefault, "Bash", rm), Gate::kAsk);
  EXPECT_EQ(gate(PermissionMode::kDontAsk, "Read", {}), Gate::kRefuse);
  EXPECT_EQ(gate(PermissionMode::kPlan, "Write", {}), Gate::kRefuse);
  EXPECT_EQ(permissions_->size(), 0U);
}

TEST_F(PermissionQuestionTest, TheIntentIsTheReplyTextOrTheModelsSentence) {
  const std::string reply(500, 'r');
  EXPECT_EQ(permission_intent(env_, "m", "  " + reply + "  ", "rm x", {}), std::string(300, 'r'));
  EXPECT_TRUE(inference_requests().empty());

  fake::add_inference(server_, fake::whole_answer("  删除构建目录。 \n"));
  EXPECT_EQ(permission_intent(env_, "m1", " \t ", "rm -rf build", {}), "删除构建目录。");
  const std::vector<Json> bodies = inference_bodies();
  ASSERT_EQ(bodies.size(), 1U);
  EXPECT_EQ(bodies[0], (Json{{"max_tokens", 200},
                             {"messages",
                              {{{"content", std::string(kIntentSystemPrompt)}, {"role", "system"}},
                               {{"content", "rm -rf build"}, {"role", "user"}}}},
                             {"model", "m1"},
                             {"stream", false},
                             {"temperature", 0.3}}));
  EXPECT_EQ(inference_requests()[0].header("Authorization"), "Bearer access-1");
}

TEST_F(PermissionQuestionTest, AnUnusableIntentAnswerGivesTheFallback) {
  fake::add_inference(server_, fake::status_answer(500, "boom"));
  fake::add_inference(server_, fake::whole_answer("   "));
  fake::add_inference(server_, fakes::ScriptedResponse::text(200, "not json"));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(permission_intent(env_, "m", "", "rm x", {}), kFallbackIntent) << i;
  }
  session_->clear();
  EXPECT_EQ(permission_intent(env_, "m", "", "rm x", {}), kFallbackIntent);
  EXPECT_EQ(inference_requests().size(), 3U);
}

TEST_F(PermissionQuestionTest, AnApprovedDangerousCommandRuns) {
  const std::filesystem::path doomed = dir_.path() / "doomed";
  std::filesystem::create_directories(doomed);
  std::future<AgentRunResult> running =
      start_bash_run("rm -rf " + doomed.string(), "",
                     {fake::whole_answer("删除目录"), fake::text_answer({"removed"})});
  const Json question = wait_for_question();
  EXPECT_EQ(question["chat_id"], chat_id_);
  EXPECT_EQ(question["tool_name"], "Bash");
  EXPECT_EQ(question["command"], "rm -rf " + doomed.string());
  EXPECT_EQ(question["intent"], "删除目录");
  EXPECT_NE(question["tool_use_id"], "call-b");
  EXPECT_EQ(question["tool_use_id"].get<std::string>().size(), 36U);
  const std::vector<Json> bodies = inference_bodies();
  ASSERT_EQ(bodies.size(), 2U);
  EXPECT_EQ(bodies[1]["max_tokens"], 200);
  EXPECT_EQ(bodies[1]["temperature"], 0.3);
  EXPECT_TRUE(std::filesystem::exists(doomed));
  answer(question, true);
  const AgentRunResult result = running.get();
  ASSERT_TRUE(result.ok) << result.text;
  EXPECT_EQ(result.text, "removed");
  EXPECT_FALSE(std::filesystem::exists(doomed));
  EXPECT_EQ(permissions_->size(), 0U);
}

TEST_F(PermissionQuestionTest, ADeniedCommandGetsTheRefusalText) {
  const std::filesystem::path kept = dir_.path() / "kept";
  std::filesystem::create_directories(kept);
  std::future<AgentRunResult> running =
      start_bash_run("rm -rf " + kept.string(), "Cleaning.", {fake::text_answer({"fine"})});
  const Json question = wait_for_question();
  EXPECT_EQ(question["intent"], "Cleaning.");
  answer(question, false);
  ASSERT_TRUE(running.get().ok);
  EXPECT_TRUE(std::filesystem::exists(kept));
  const Json tool_message = inference_bodies().at(1)["messages"][3];
  EXPECT_EQ(tool_message["content"],
            "用户拒绝执行该命令（default）。不要再次尝试相同或相似的命令，请改用其它方法继续任务，"
            "或向用户说明需要该命令的原因。被拒命令：rm -rf " +
                kept.string());
  const Json result = Json::parse(events_.payloads("agent:tool_result").at(0));
  EXPECT_EQ(result["error"], true);
  EXPECT_EQ(result["result"], tool_message["content"]);
}

TEST_F(PermissionQuestionTest, AnInterruptWhileAskingEndsTheRunAndTheQuestion) {
  std::future<AgentRunResult> running = start_bash_run("rm -rf /nonexistent/q", "Removing.", {});
  wait_for_question();
  EXPECT_EQ(permissions_->size(), 1U);
  db::testing::LogCapture log({"quenlow::services::agent"});
  EXPECT_EQ(send_agent_control(*loops_, chat_id_, Interrupt{}), std::nullopt);
  ASSERT_EQ(running.wait_for(kWaitLimit), std::future_status::ready);
  EXPECT_TRUE(running.get().ok);
  EXPECT_EQ(permissions_->size(), 0U);
  EXPECT_EQ(events_.payloads("agent:interrupted"),
            std::vector<std::string>{R"({"chat_id":")" + chat_id_ + R"("})"});
  const std::vector<std::string> lines = log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "quenlow::services::agent: Permission wait cancelled for tool: Bash"),
            lines.end());
  EXPECT_EQ(inference_requests().size(), 1U);
  EXPECT_EQ(loops_->size(), 0U);
}

// Forms that a reading of the program word alone lets through, run by the real loop's Bash tool
// in a git repository: each asks, the folder is untouched while the question waits, and the
// approved command then deletes it.
class DestructiveFormThroughTheLoop : public PermissionQuestionTest,
                                      public ::testing::WithParamInterface<std::string> {};

TEST_P(DestructiveFormThroughTheLoop, AsksAndDeletesNothingBeforeTheAnswer) {
  const std::filesystem::path doomed = dir_.path() / "doomed";
  std::filesystem::create_directories(doomed / "inner");
  std::ofstream(doomed / "inner" / "f") << "x";
  ASSERT_EQ(std::system(("git init -q " + doomed.string()).c_str()), 0);
  std::string command = GetParam();
  for (std::size_t at = command.find("DIR"); at != std::string::npos; at = command.find("DIR")) {
    command.replace(at, 3, doomed.string());
  }
  std::future<AgentRunResult> running =
      start_bash_run(command, "Cleaning.", {fake::text_answer({"done"})});
  const Json question = wait_for_question();
  EXPECT_EQ(question["command"], command);
  EXPECT_TRUE(std::filesystem::exists(doomed / "inner" / "f"));
  answer(question, true);
  ASSERT_TRUE(running.get().ok);
  EXPECT_FALSE(std::filesystem::exists(doomed / "inner"));
}

INSTANTIATE_TEST_SUITE_P(Forms, DestructiveFormThroughTheLoop,
                         ::testing::Values("find DIR -delete", "rm${IFS}-rf${IFS}DIR",
                                           "$(echo rm) -rf DIR", "git -C DIR clean -fdx"),
                         [](const ::testing::TestParamInfo<std::string>& param_info) {
                           return std::to_string(param_info.index);
                         });

TEST_F(PermissionQuestionTest, WithoutTheQuestionRegistryTheCallIsRefused) {
  env_.permissions = nullptr;
  const Json rm = {{"command", "rm -rf /x"}};
  EXPECT_EQ(gate(PermissionMode::kDefault, "Bash", rm), Gate::kRefuse);
}

}  // namespace
}  // namespace quenlow::services::agent::testing
