// The request bodies of every model call of the agent service, byte for byte as the fake
// received them, against the golden file: the main loop, the chat title, the permission
// intent, a Task sub-agent, an expert and the compaction summary. Parts that differ from run
// to run (the temp folder, the main loop's system prompt) are masked.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/queries.h"
#include "db/test_support.h"
#include "fakes/golden_bodies.h"
#include "services/agent/experts/expert_dispatch.h"
#include "services/agent/experts/expert_team.h"
#include "services/agent/experts/sub_agent_loop.h"
#include "services/agent/loop_fixture.h"
#include "services/agent/preparation/chat_title.h"
#include "services/agent/preparation/context_compaction.h"
#include "services/agent/run/permission_question.h"

namespace quenlow::services::agent::testing {
namespace {

namespace fake = fakes::account;
using Json = nlohmann::json;

// Each test queues the fake's answers, calls one entry point of the service directly or through
// run(), and compares the recorded request bodies with golden ones by name. An answer that calls a
// tool leads to a second request carrying the tool's result, so those tests queue two answers and
// compare two bodies. The number of requests is asserted first, because the bodies are then taken
// by index. Model names and prompts are mostly set by hand to keep the bodies the same from run to
// run.
class RequestBytesTest : public LoopTest {
 protected:
  // The scripted Read calls open this file, so it has to exist before a test body starts. The base
  // class is constructed first, so its temp folder is already there.
  RequestBytesTest() { db::testing::write_text(dir_.path() / "a.txt", "alpha\n"); }

  // The bodies the fake received on the inference route, in order.
  std::vector<std::string> bodies() const {
    // Bodies stay raw text: parsing them would lose key order and spacing, which the comparison is
    // meant to cover.
    std::vector<std::string> out;
    for (const fakes::RecordedRequest& request : inference_requests()) {
      out.push_back(request.body);
    }
    return out;
  }

  // Compares the body with the golden one of `name`, the temp folder masked.
  void expect_golden(const std::string& name, const std::string& body,
                     std::vector<std::pair<std::string, std::string>> placeholders = {}) const {
    // The list is a by-value copy, so adding to it does not touch the caller's. The folder comes
    // after the caller's pairs, which puts a long text such as the system prompt ahead of a path
    // it may contain.
    placeholders.emplace_back("{FOLDER}", dir_.path().string());
    const std::string masked = fakes::masked(body, placeholders);
    // EXPECT lets a test go on to its second body after a mismatch, and the message shows both
    // texts in full.
    EXPECT_TRUE(fakes::matches_golden_body(name, masked))
        << name << "\n got: " << masked << "\nwant: " << fakes::golden_body(name);
  }

  SubAgentScope scope() const { return {chat_id_, dir_.path(), {}}; }

  std::string read_call() const {
    // Tool arguments travel as a string of JSON inside the JSON body. Using dump() escapes
    // whatever the temp path contains.
    return Json{{"file_path", (dir_.path() / "a.txt").string()}}.dump();
  }
};

TEST_F(RequestBytesTest, TheMainLoopStreamsItsConversationWithTools) {
  // The first answer streams some text, then a tool call, and finishes with "tool_calls", which
  // makes the loop run Read and ask again. The plain text answer after it ends the run.
  fake::add_inference(server_,
                      fake::streamed({fake::content_delta("Reading."),
                                      fake::tool_call_delta(0, "call-1", "Read", read_call()),
                                      fake::finish_event("tool_calls")}));
  fake::add_inference(server_, fake::text_answer({"alpha it is"}));
  AgentRunOptions options;
  options.model = "m-main";
  ASSERT_TRUE(run("what is in a.txt?", options).ok);
  const std::vector<std::string> sent = bodies();
  ASSERT_EQ(sent.size(), 2U);
  // Taken from the first request and used to mask both. The second body matches only if the system
  // prompt stays the same between the two requests.
  const std::string system = Json::parse(sent[0])["messages"][0]["content"];
  expect_golden("main_loop_1", sent[0], {{"{SYSTEM}", system}});
  expect_golden("main_loop_2", sent[1], {{"{SYSTEM}", system}});
}

TEST_F(RequestBytesTest, TheChatTitle) {
  fake::add_inference(server_, fake::whole_answer("标题"));
  // The message has a heading mark, a line break and a tab, so the golden body also fixes what
  // becomes of these on the way into the request.
  generate_chat_title(account_client(env_), pool_, env_.emit,
                      {chat_id_, "m-title", "## 修复登录\n登录页\t在超时后卡住", "修复登录"});
  const std::vector<std::string> sent = bodies();
  ASSERT_EQ(sent.size(), 1U);
  expect_golden("chat_title", sent[0]);
}

TEST_F(RequestBytesTest, ThePermissionIntent) {
  fake::add_inference(server_, fake::whole_answer("删除构建目录。"));
  // This call sends the request as well as checking the returned text. The quotes in the command
  // have to be escaped in the body.
  ASSERT_EQ(permission_intent(env_, "m-intent", "", "rm -rf \"build\"", {}), "删除构建目录。");
  const std::vector<std::string> sent = bodies();
  ASSERT_EQ(sent.size(), 1U);
  expect_golden("permission_intent", sent[0]);
}

TEST_F(RequestBytesTest, ATaskSubAgentAndItsToolMessage) {
  fake::add_inference(server_, fake::whole_tool_calls(
                                   {fake::whole_tool_call("sub-1", "Read", read_call())}, "看看"));
  fake::add_inference(server_, fake::whole_answer("alpha"));
  AgentRunOptions options = default_agent_run_options();
  options.model = "m-task";
  // With a fixed prompt the body needs no mask for the system text, unlike the main loop's.
  options.system_prompt = "You are a sub-agent.";
  options.tools_enabled = true;
  options.tool_output_budgets.clear();
  const tools::ToolResult result =
      run_sub_agent(env_, scope(), options, "Read a.txt.", task_rules(3));
  ASSERT_TRUE(result.ok()) << result.text();
  const std::vector<std::string> sent = bodies();
  ASSERT_EQ(sent.size(), 2U);
  expect_golden("task_sub_agent_1", sent[0]);
  expect_golden("task_sub_agent_2", sent[1]);
}

TEST_F(RequestBytesTest, AnExpertWithItsWhitelistAndOutputLimit) {
  // Two calls in a single answer: whatever becomes of each of them, run or refused, shows in the
  // one follow-up request, the second golden body.
  fakes::ScriptedResponse calls = fake::whole_tool_calls(
      {fake::whole_tool_call("e-1", "Read", read_call()),
       fake::whole_tool_call("e-2", "Bash", Json{{"command", "ls"}}.dump())});
  fake::add_inference(server_, calls);
  fake::add_inference(server_, fake::whole_answer("report"));
  AgentRunOptions options = default_agent_run_options();
  options.model = "m-expert";
  options.workspace_mode = "code";
  const tools::ToolResult result = run_expert_subagent(
      env_, scope(), options, {"expert_call-9", "reviewer", "审查 a.txt", "只看 a.txt"});
  ASSERT_TRUE(result.ok()) << result.text();
  const std::vector<std::string> sent = bodies();
  ASSERT_EQ(sent.size(), 2U);
  expect_golden("expert_1", sent[0]);
  expect_golden("expert_2", sent[1]);
}

TEST_F(RequestBytesTest, TheCompactionSummary) {
  // Ten messages alternate between user and assistant, starting with the user at 0, and the
  // sequence number gives their order. At a little over 4000 characters each they come to more
  // than 40,000, a history long enough to be worth condensing.
  for (std::int32_t i = 0; i < 10; ++i) {
    db::queries::NewMessage message;
    message.message_id = "m" + std::to_string(i);
    message.chat_id = chat_id_;
    message.sequence = i;
    message.role = i % 2 == 0 ? "user" : "assistant";
    const std::string text = "第 " + std::to_string(i) + " 条\n" + std::string(4000, 'x');
    // The outer braces are the array's list, the next ones its single object with two key-value
    // pairs, giving [{"text":...,"type":"text"}], the form in which message parts are stored.
    message.parts = Json::array({{{"type", "text"}, {"text", text}}}).dump();
    db::queries::insert_message(pool_, message);
  }
  fake::add_inference(server_, fake::whole_answer("摘要"));
  const auto outcome = compact_chat_context(env_, chat_id_, "m-summary", 8000, true);
  // The outcome is a variant, and only this alternative means that a summary was made. Stopping
  // here keeps another outcome from showing up as a confusing mismatch of bodies.
  ASSERT_TRUE(std::holds_alternative<context::CompactionResult>(outcome));
  const std::vector<std::string> sent = bodies();
  ASSERT_EQ(sent.size(), 1U);
  expect_golden("compaction_summary", sent[0]);
}

}  // namespace
}  // namespace quenlow::services::agent::testing
