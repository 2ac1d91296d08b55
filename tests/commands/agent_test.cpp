// The commands that steer a running loop and answer its permission questions, through the
// dispatcher, against a temp database; the approval flow also with a real run against the
// loopback account-server fake.
#include "commands/agent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "command_fixture.h"
#include "commands/agent_runner.h"
#include "db/queries.h"
#include "db/test_support.h"
#include "fakes/account_server.h"
#include "services/agent/loop/app_environment.h"
#include "services/agent/run/agent_state.h"
#include "services/agent/run/running_loops.h"
#include "services/permission/permission_responders.h"
#include "support/wait_limit.h"

namespace quenlow::commands {
namespace {

namespace fake = fakes::account;
using services::agent::RunningLoops;
using services::permission::PendingPermission;
using services::permission::PermissionMode;
using services::permission::PermissionResponders;

class AgentCommands : public CommandFixture {
 protected:
  explicit AgentCommands(runtime::TaskPoolOptions pool_options = {})
      : CommandFixture(std::move(pool_options)) {
    app_.states().manage(loops_);
    app_.states().manage(responders_);
    chat_id_ = db::queries::create_chat(pool(), std::nullopt, std::nullopt, std::nullopt).id;
  }

  db::Pool& pool() { return *app_.state<db::Pool>(); }

  // A question pending under "q1" about Bash in the chat; the receiver gets the answer.
  runtime::OneshotReceiver<bool> ask(const std::string& tool = "Bash") {
    auto [sender, receiver] = runtime::oneshot<bool>();
    responders_->insert("q1", PendingPermission{chat_id_, tool, std::move(sender)});
    return std::move(receiver);
  }

  std::vector<std::string> permission_rows() {
    return db::testing::rows_of(*db::ConnectionRef(pool()),
                                "SELECT chat_id, tool_name, decision, always_allow "
                                "FROM tool_permissions ORDER BY created_at, rowid");
  }

  std::string args(const nlohmann::json& value) { return value.dump(); }

  std::shared_ptr<RunningLoops> loops_ = std::make_shared<RunningLoops>();
  std::shared_ptr<PermissionResponders> responders_ = std::make_shared<PermissionResponders>();
  std::string chat_id_;
};

TEST_F(AgentCommands, ControlsWithoutARunNameTheChat) {
  EXPECT_EQ(invoke("interrupt_agent", R"({"chatId":"X"})"), "err No running agent for chat: X");
  EXPECT_EQ(invoke("set_agent_model", R"({"chatId":"X","model":"m"})"),
            "err No running agent for chat: X");
  EXPECT_EQ(invoke("set_permission_mode", R"({"chatId":"X","mode":"plan"})"),
            "err No running agent for chat: X");
}

TEST_F(AgentCommands, ControlsReachTheRunningLoopOnePerKind) {
  services::agent::RunRegistration run(loops_, chat_id_, [](std::string_view) {});
  EXPECT_EQ(invoke("set_agent_model", args({{"chatId", chat_id_}, {"model", ""}})), "ok null");
  EXPECT_EQ(invoke("set_permission_mode", args({{"chatId", chat_id_}, {"mode", "plan"}})),
            "ok null");
  services::agent::PendingControls taken = run.take_controls();
  EXPECT_EQ(taken.model, std::optional<std::string>(""));
  EXPECT_EQ(taken.mode, std::optional<PermissionMode>(PermissionMode::kPlan));

  EXPECT_EQ(invoke("set_permission_mode", args({{"chatId", chat_id_}, {"mode", "Plan"}})),
            "ok null");
  EXPECT_EQ(run.take_controls().mode, std::optional<PermissionMode>(PermissionMode::kDefault));

  EXPECT_EQ(invoke("interrupt_agent", args({{"chatId", chat_id_}})), "ok null");
  EXPECT_TRUE(run.token().is_cancelled());
}

TEST_F(AgentCommands, ApproveRecordsTheAnswerAndReleasesTheQuestion) {
  runtime::OneshotReceiver<bool> answer = ask();
  EXPECT_EQ(invoke("approve_tool",
                   args({{"chatId", chat_id_}, {"toolName", "Bash"}, {"toolUseId", "q1"}})),
            "ok null");
  const runtime::RecvResult<bool> got = answer.try_recv();
  ASSERT_TRUE(got);
  EXPECT_TRUE(*got);
  EXPECT_EQ(responders_->size(), 0U);
  EXPECT_EQ(permission_rows(), std::vector<std::string>{chat_id_ + "|Bash|allow|0"});

  // Answered twice: the second writes its row and finds no question.
  EXPECT_EQ(invoke("approve_tool", args({{"chatId", chat_id_},
                                         {"toolName", "Bash"},
                                         {"toolUseId", "q1"},
                                         {"alwaysAllow", true}})),
            "ok null");
  EXPECT_EQ(permission_rows().back(), chat_id_ + "|Bash|allow|1");
}

TEST_F(AgentCommands, DenyRecordsADenialAndAnswersNo) {
  runtime::OneshotReceiver<bool> answer = ask();
  EXPECT_EQ(invoke("deny_tool", args({{"chatId", chat_id_},
                                      {"toolName", "Bash"},
                                      {"toolUseId", "q1"},
                                      {"reason", "no"}})),
            "ok null");
  const runtime::RecvResult<bool> got = answer.try_recv();
  ASSERT_TRUE(got);
  EXPECT_FALSE(*got);
  EXPECT_EQ(permission_rows(), std::vector<std::string>{chat_id_ + "|Bash|deny|0"});
}

// An answer must name the chat and tool its question asks about; otherwise nothing is stored
// and the question stays open.
TEST_F(AgentCommands, AnAnswerForAnotherChatOrToolIsRefused) {
  runtime::OneshotReceiver<bool> answer = ask();
  EXPECT_EQ(
      invoke("approve_tool", args({{"chatId", "other"},
                                   {"toolName", "Bash"},
                                   {"toolUseId", "q1"},
                                   {"alwaysAllow", true}})),
      "err Permission request q1 asks about Bash in chat " + chat_id_ + ", not Bash in chat other");
  EXPECT_EQ(
      invoke("deny_tool", args({{"chatId", chat_id_}, {"toolName", "Write"}, {"toolUseId", "q1"}})),
      "err Permission request q1 asks about Bash in chat " + chat_id_ + ", not Write in chat " +
          chat_id_);
  EXPECT_EQ(responders_->size(), 1U);
  EXPECT_EQ(answer.try_recv().error(), runtime::RecvError::kEmpty);
  EXPECT_TRUE(permission_rows().empty());
}

TEST_F(AgentCommands, AnAnswerWithoutAQuestionIsStillStored) {
  EXPECT_EQ(invoke("deny_tool",
                   args({{"chatId", chat_id_}, {"toolName", "Bash"}, {"toolUseId", "gone"}})),
            "ok null");
  EXPECT_EQ(permission_rows().size(), 1U);
  EXPECT_EQ(invoke("approve_tool", args({{"chatId", chat_id_},
                                         {"toolName", "Bash"},
                                         {"toolUseId", "q"},
                                         {"alwaysAllow", "true"}})),
            "err invalid args `alwaysAllow` for command `approve_tool`: invalid type: string "
            "\"true\", expected a boolean");
  EXPECT_EQ(permission_rows().size(), 1U);
}

TEST_F(AgentCommands, RejectPlanDropsThePlanAndTellsTheWindows) {
  db::queries::update_chat_plan(pool(), chat_id_, R"({"content":"p"})", "draft");
  EXPECT_EQ(invoke("reject_plan", args({{"chatId", chat_id_}})), "ok null");
  const auto chat = db::queries::get_chat(pool(), chat_id_);
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->plan_status, "rejected");
  EXPECT_EQ(chat->plan_json, std::nullopt);
  EXPECT_EQ(invoke("reject_plan", R"({"chatId":"unknown"})"), "ok null");
  std::vector<std::string> payloads;
  for (const auto& event : host_.events()) {
    if (event.name == "agent:quest_plan") payloads.push_back(event.payload);
  }
  EXPECT_EQ(payloads,
            (std::vector<std::string>{R"({"chat_id":")" + chat_id_ + R"(","status":"rejected"})",
                                      R"({"chat_id":"unknown","status":"rejected"})"}));
}

// A dangerous command of a real run: the question reaches the window, approve_tool from the
// window lets the command run.
TEST_F(AgentCommands, ApprovingARunsQuestionRunsTheCommand) {
  fakes::FakeServer server;
  session_->set({server.base_url(), "access-1", "refresh-1", "alice"});
  const std::filesystem::path doomed = dir_ / "doomed";
  std::filesystem::create_directories(doomed);
  const std::string command = "rm -rf " + doomed.string();
  fake::add_inference(
      server, fake::streamed({fake::content_delta("Removing the folder."),
                              fake::tool_call_delta(0, "call-1", "Bash",
                                                    nlohmann::json{{"command", command}}.dump()),
                              fake::finish_event("tool_calls")}));
  fake::add_inference(server, fake::text_answer({"gone"}));
  fake::add_title(server, fake::status_answer(500));
  auto asked_promise = std::make_shared<std::promise<std::string>>();
  app_.listen("agent:permission_request", [asked_promise](std::string_view payload) {
    asked_promise->set_value(std::string(payload));
  });
  std::future<std::string> asked_event = asked_promise->get_future();
  std::future<services::agent::AgentRunResult> running = std::async(std::launch::async, [&] {
    return services::agent::run_agent_loop(app_, pool(),
                                           {chat_id_, "remove it", std::nullopt, dir_, {}});
  });
  ASSERT_EQ(asked_event.wait_for(kWaitLimit), std::future_status::ready);
  const nlohmann::json asked = nlohmann::json::parse(asked_event.get());
  EXPECT_EQ(asked["intent"], "Removing the folder.");
  EXPECT_EQ(
      invoke(
          "approve_tool",
          args({{"chatId", chat_id_}, {"toolName", "Bash"}, {"toolUseId", asked["tool_use_id"]}})),
      "ok null");
  ASSERT_EQ(running.wait_for(kWaitLimit), std::future_status::ready);
  const services::agent::AgentRunResult result = running.get();
  EXPECT_TRUE(result.ok) << result.text;
  EXPECT_FALSE(std::filesystem::exists(doomed));
  EXPECT_EQ(responders_->size(), 0U);
}

// The commands on a pool that runs one task at a time and never lets queued work overtake a busy
// task, so what is queued waits until occupy_pool() is over: the pool of a busy machine, where
// every running slot is taken.
class AgentCommandsOnAFullPool : public AgentCommands {
 protected:
  AgentCommandsOnAFullPool() : AgentCommands(one_slot()) {
    app_.states().manage(loop_agent_runner());
  }
  ~AgentCommandsOnAFullPool() override { free_pool(); }

  static runtime::TaskPoolOptions one_slot() {
    runtime::TaskPoolOptions options;
    options.max_running = 1;
    options.stall_after = std::chrono::hours(1);
    return options;
  }

  // Takes the pool's one running slot until free_pool().
  void occupy_pool() {
    app_.spawn([busy = busy_.get_future().share()] { busy.wait(); });
  }
  void free_pool() {
    if (!freed_) busy_.set_value();
    freed_ = true;
  }

  // The roles of the chat's stored rows, in order.
  std::vector<std::string> stored_roles() {
    return db::testing::rows_of(
        *db::ConnectionRef(pool()),
        "SELECT role FROM messages WHERE chat_id = '" + chat_id_ + "' ORDER BY sequence");
  }

  std::size_t emitted(std::string_view event) const {
    std::size_t count = 0;
    for (const host::RecordingHost::Event& sent : host_.events()) count += sent.name == event;
    return count;
  }

  std::promise<void> busy_;
  bool freed_ = false;
};

TEST_F(AgentCommandsOnAFullPool, ControlsAnswerAtOnceWhileEveryRunningSlotIsTaken) {
  services::agent::RunRegistration run(loops_, chat_id_, [](std::string_view) {});
  occupy_pool();
  const std::pair<std::string, nlohmann::json> controls[] = {
      {"set_agent_model", {{"chatId", chat_id_}, {"model", "m"}}},
      {"set_permission_mode", {{"chatId", chat_id_}, {"mode", "plan"}}},
      {"interrupt_agent", {{"chatId", chat_id_}}},
  };
  for (const auto& [command, arguments] : controls) {
    std::future<host::Reply> reply = start(command, args(arguments));
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(0)), std::future_status::ready) << command;
    EXPECT_EQ(answer_text(reply.get()), "ok null") << command;
  }
  EXPECT_TRUE(run.token().is_cancelled());
  EXPECT_EQ(run.take_controls().model, std::optional<std::string>("m"));
}

// A stop sent while the send still waits for the pool, before its run has registered, and also
// while the chat's earlier run (stopped, storing its ending) is still registered: the stop is
// the new run's, which asks the model nothing.
TEST_F(AgentCommandsOnAFullPool, AStopSentBeforeTheRunRegistersStopsThatRun) {
  for (const bool earlier_run : {false, true}) {
    SCOPED_TRACE(earlier_run ? "with the earlier run still registered" : "alone");
    fakes::FakeServer server;
    session_->set({server.base_url(), "access-1", "refresh-1", "alice"});
    fake::add_inference(server, fake::text_answer({"the whole answer"}));
    fake::add_title(server, fake::status_answer(500));
    std::optional<services::agent::RunRegistration> earlier;
    if (earlier_run) {
      earlier.emplace(loops_, chat_id_, [](std::string_view) {});
      earlier->token().cancel();
    }
    const std::size_t interrupts = emitted("agent:interrupted");
    busy_ = {};
    freed_ = false;
    occupy_pool();
    std::future<host::Reply> sent =
        start("send_message", args({{"chatId", chat_id_}, {"content", "tell me"}}));
    std::future<host::Reply> stopped = start("interrupt_agent", args({{"chatId", chat_id_}}));
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    if (earlier) earlier->release();
    free_pool();
    EXPECT_EQ(answer_text(stopped.get()), "ok null");
    ASSERT_EQ(sent.wait_for(kWaitLimit), std::future_status::ready);
    EXPECT_EQ(answer_text(sent.get()), "ok null");
    for (const fakes::RecordedRequest& request : server.requests()) {
      EXPECT_FALSE(request.json && request.json->value("stream", false))
          << "a streamed model request";
    }
    EXPECT_EQ(emitted("agent:interrupted"), interrupts + 1);
    EXPECT_EQ(stored_roles().back(), "user");
    EXPECT_EQ(invoke("interrupt_agent", args({{"chatId", chat_id_}})),
              "err No running agent for chat: " + chat_id_);
  }
}

}  // namespace
}  // namespace quenlow::commands
