// The Task tool and its sub-agent loop, through run_agent_loop against the loopback
// account-server fake: the sub-agent's own non-streamed conversation in the parent's workspace,
// the iteration limit, the refusals of the tool itself, signed out, and the parent's interrupt.
#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/queries.h"
#include "db/test_support.h"
#include "services/agent/experts/sub_agent_loop.h"
#include "services/agent/loop_fixture.h"
#include "services/agent/run/agent_state.h"
#include "services/tools/tool_context.h"
#include "services/tools/tool_objects.h"
#include "support/wait_limit.h"

namespace quenlow::services::agent::testing {
namespace {

namespace fake = fakes::account;
using Json = nlohmann::json;

constexpr const char* kSubAgentMark = "You are a sub-agent.";

fakes::ScriptedResponse task_call(const std::string& description, const std::string& prompt) {
  return fake::streamed(
      {fake::tool_call_delta(0, "call-task", "Task",
                             Json{{"description", description}, {"prompt", prompt}}.dump()),
       fake::finish_event("tool_calls")});
}

class TaskSubAgentTest : public LoopTest {
 protected:
  // Answers the sub-agent's requests with `responses` in order, the last repeating.
  void answer_sub_agent(std::vector<fakes::ScriptedResponse> responses) {
    server_.add_route({"POST", fake::kInferencePath, std::move(responses), true, {kSubAgentMark}});
  }
  std::vector<Json> sub_agent_bodies() const {
    std::vector<Json> out;
    for (const fakes::RecordedRequest& request : inference_requests()) {
      if (request.body.find(kSubAgentMark) != std::string::npos) out.push_back(*request.json);
    }
    return out;
  }
  // The tool message the parent's model got back last for a Task call.
  std::string task_result() const {
    std::string last = "<none>";
    for (const Json& body : inference_bodies()) {
      if (body.dump().find(kSubAgentMark) != std::string::npos) continue;
      for (const Json& message : body["messages"]) {
        if (message.value("tool_call_id", "") == "call-task") last = message["content"];
      }
    }
    return last;
  }
  std::vector<Json> sub_agent_events() const {
    std::vector<Json> out;
    for (const Event& event : events_.all()) {
      if (event.name.starts_with("agent:sub_agent_")) {
        Json payload = Json::parse(event.payload);
        payload["event"] = event.name;
        out.push_back(payload);
      }
    }
    return out;
  }
};

TEST_F(TaskSubAgentTest, TheSubAgentWorksInTheParentsFolderAndItsAnswerIsTheResult) {
  db::testing::write_text(dir_.path() / "notes.txt", "the secret is 42\n");
  fake::add_inference(server_, task_call("read notes", "Read notes.txt and tell me."));
  fake::add_inference(server_, fake::text_answer({"It is 42."}));
  answer_sub_agent({fake::whole_tool_calls({fake::whole_tool_call(
                        "sub-1", "Bash", Json{{"command", "cat notes.txt"}}.dump())}),
                    fake::whole_answer("The secret is 42.")});
  const AgentRunResult result = run("what is in my notes?");
  ASSERT_TRUE(result.ok) << result.text;
  EXPECT_EQ(result.text, "It is 42.");

  const std::vector<Json> bodies = sub_agent_bodies();
  ASSERT_EQ(bodies.size(), 2U);
  EXPECT_EQ(bodies[0]["model"], "deepseek-v4-flash");
  EXPECT_EQ(bodies[0]["stream"], false);
  EXPECT_EQ(bodies[0]["temperature"], 0.8);
  EXPECT_FALSE(bodies[0].contains("max_tokens"));
  EXPECT_EQ(bodies[0]["tool_choice"], "auto");
  EXPECT_EQ(bodies[0]["messages"],
            (Json{{{"content",
                    "You are a sub-agent. Your task: read notes\n\nComplete the task and return "
                    "the result. Be concise."},
                   {"role", "system"}},
                  {{"content", "Read notes.txt and tell me."}, {"role", "user"}}}));
  std::vector<std::string> offered;
  for (const Json& tool : bodies[0]["tools"]) offered.push_back(tool["function"]["name"]);
  EXPECT_NE(std::find(offered.begin(), offered.end(), "Task"), offered.end());
  const Json& tool_message = bodies[1]["messages"][3];
  EXPECT_EQ(tool_message["tool_call_id"], "sub-1");
  EXPECT_NE(tool_message["content"].get<std::string>().find("the secret is 42"), std::string::npos)
      << tool_message;

  EXPECT_EQ(task_result(), "The secret is 42.");
  EXPECT_EQ(sub_agent_events(), (std::vector<Json>{{{"chat_id", chat_id_},
                                                    {"description", "read notes"},
                                                    {"event", "agent:sub_agent_start"}},
                                                   {{"chat_id", chat_id_},
                                                    {"description", "read notes"},
                                                    {"event", "agent:sub_agent_done"},
                                                    {"success", true}}}));
}

TEST_F(TaskSubAgentTest, ASubAgentThatAlwaysCallsToolsStopsAfterTenRequests) {
  fake::add_inference(server_, task_call("loop", "keep going"));
  fake::add_inference(server_, fake::text_answer({"gave up"}));
  answer_sub_agent({fake::whole_tool_calls(
      {fake::whole_tool_call("sub-g", "Glob", Json{{"pattern", "*.none"}}.dump())})});
  ASSERT_TRUE(run("go").ok);

  const std::vector<Json> bodies = sub_agent_bodies();
  ASSERT_EQ(bodies.size(), 10U);
  for (const Json& body : bodies) EXPECT_EQ(body["stream"], false);
  EXPECT_EQ(bodies[9]["messages"].size(), 2U + 2U * 9U);
  EXPECT_EQ(task_result(), "Error: Sub-agent failed: Sub-agent reached maximum iterations");
  EXPECT_EQ(sub_agent_events().back()["success"], false);
}

TEST_F(TaskSubAgentTest, FailedRequestsAndEmptyAnswersOfTheSubAgent) {
  const std::pair<fakes::ScriptedResponse, std::string> cases[] = {
      {fake::status_answer(401, "expired"),
       R"(Error: Sub-agent failed: 服务端返回: {"error":"expired"})"},
      {fakes::ScriptedResponse::json(200, R"({"choices":[]})"),
       "Error: Sub-agent failed: No choices"},
      {fakes::ScriptedResponse::json(200, R"({"choices":[{"finish_reason":"stop"}]})"),
       "Error: Sub-agent failed: No message"},
      {fake::whole_answer_with(nullptr), ""},
  };
  for (const auto& [response, expected] : cases) {
    chat_id_ = db::queries::create_chat(pool_, std::nullopt, std::nullopt, std::nullopt).id;
    fake::add_inference(server_, task_call("t", "p"));
    fake::add_inference(server_, fake::text_answer({"ok"}));
    answer_sub_agent({response});
    ASSERT_TRUE(run("go").ok);
    EXPECT_EQ(task_result(), expected);
  }
  for (const fakes::RecordedRequest& request : server_.requests()) {
    EXPECT_NE(request.path, fake::kRefreshPath);
  }
}

TEST_F(TaskSubAgentTest, TheToolRefusesBadArgumentsAndRunsNoSubAgentSignedOut) {
  tools::ToolContext context{.chat_id = chat_id_, .pool = pool_};
  context.app.emit = events_.emitter();
  const std::pair<Json, std::string> refused[] = {
      {Json{{"prompt", "p"}}, "description is required"},
      {Json{{"description", 7}, {"prompt", "p"}}, "description is required"},
      {Json{{"description", "d"}}, "prompt is required"},
  };
  for (const auto& [args, text] : refused) {
    const tools::ToolResult result = tools::kTaskTool.execute(args, context);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.text(), text);
  }
  EXPECT_TRUE(sub_agent_events().empty());

  session_->clear();
  context.run_sub_agent = task_sub_agent_runner(env_, {chat_id_, dir_.path(), {}});
  const tools::ToolResult result =
      tools::kTaskTool.execute(Json{{"description", ""}, {"prompt", ""}}, context);
  EXPECT_EQ(result.text(), "Sub-agent failed: 未登录，请先登录账号");
  EXPECT_EQ(sub_agent_events().size(), 2U);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(TaskSubAgentTest, TheParentsInterruptEndsAWaitingSubAgent) {
  fake::add_inference(server_, task_call("slow", "wait"));
  fakes::ScriptedResponse held = fake::whole_answer("late");
  held.gate = "never";
  answer_sub_agent({held});
  std::future<AgentRunResult> running =
      std::async(std::launch::async, [this] { return run("go"); });
  ASSERT_TRUE(server_.wait_for_requests(2));
  EXPECT_EQ(send_agent_control(*loops_, chat_id_, Interrupt{}), std::nullopt);
  ASSERT_EQ(running.wait_for(kWaitLimit), std::future_status::ready);
  EXPECT_TRUE(running.get().ok);
  EXPECT_EQ(events_.payloads("agent:interrupted").size(), 1U);
  EXPECT_EQ(sub_agent_events().back()["success"], false);
  EXPECT_EQ(inference_requests().size(), 2U);
}

}  // namespace
}  // namespace quenlow::services::agent::testing
