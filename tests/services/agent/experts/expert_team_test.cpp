// The expert team through run_agent_loop against the loopback account-server fake: the role
// tables, three experts at once collected in dispatch order before the answer's other calls,
// the whitelist, the iteration limit, and an interrupt during an expert's permission question.
#include "services/agent/experts/expert_team.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/test_support.h"
#include "services/agent/experts/expert_dispatch.h"
#include "services/agent/loop_fixture.h"
#include "services/agent/run/agent_state.h"
#include "support/json/json.h"
#include "support/wait_limit.h"

namespace quenlow::services::agent::testing {
namespace {

namespace fake = fakes::account;
using Json = nlohmann::json;

TEST(ExpertRoles, PromptsNamesAndWhitelists) {
  struct Row {
    const char* id;
    std::size_t prompt_bytes;
    const char* name;
  };
  // prompt_bytes counts UTF-8 bytes, not characters: the shared opening 你是专家团中的 is 7 characters
  // but 21 bytes. The last row differs from the first only in its capital letter, matches no role,
  // and gets the generic prompt and the name 专家.
  const Row rows[] = {
      {"researcher", 272, "调研员"},
      {"fullstack", 177, "全栈工程师"},
      {"qa", 162, "QA"},
      {"reviewer", 168, "代码审查员"},
      {"debugger", 193, "调试专家"},
      {"operations", 156, "运维工程师"},
      {"generalEngineer", 120, "通用工程师"},
      {"uiOperator", 175, "UI 操作员"},
      {"uxDesigner", 183, "UX 设计师"},
      {"Researcher", 81, "专家"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(expert_role_prompt(row.id).size(), row.prompt_bytes) << row.id;
    EXPECT_TRUE(expert_role_prompt(row.id).starts_with("你是专家团中的")) << row.id;
    EXPECT_EQ(expert_display_name(row.id), row.name) << row.id;
  }
  EXPECT_EQ(expert_tool_whitelist("reviewer"),
            (std::vector<std::string>{"Read", "Glob", "Grep", "SearchCodebase", "TodoWrite"}));
  EXPECT_EQ(expert_tool_whitelist("uiOperator"),
            (std::vector<std::string>{"Read", "Glob", "Grep", "Bash", "WebFetch", "ReadImage",
                                      "TodoWrite"}));
  // nullopt means that no whitelist applies, which differs from an empty list. An unknown role
  // such as "anything" is as unrestricted as fullstack.
  for (const char* open : {"fullstack", "generalEngineer", "anything"}) {
    EXPECT_EQ(expert_tool_whitelist(open), std::nullopt) << open;
  }
  const tools::ToolDefinition definition = dispatch_expert_definition();
  EXPECT_EQ(definition.name, "DispatchExpert");
  // The schema is compared as dumped text, so any change to its wording, which the model reads,
  // fails here. The parsed checks below then point at the part that differs.
  EXPECT_EQ(
      quenlow::json::dump(definition.parameters),
      R"json({"properties":{"context":{"description":"Optional additional context (file paths, requirements, code snippets) the expert needs","type":"string"},"expert":{"description":"Expert role: researcher (调研分析/代码定位，只读+检索), fullstack (代码实现，全量工具), qa (测试验证，只读+执行), reviewer (代码审查，只读), debugger (调试修复), operations (运维部署), generalEngineer (通用编码), uiOperator (UI 验证), uxDesigner (交互视觉设计)","enum":["researcher","fullstack","qa","reviewer","debugger","operations","generalEngineer","uiOperator","uxDesigner"],"type":"string"},"task":{"description":"The detailed subtask description for the expert","type":"string"}},"required":["expert","task"],"type":"object"})json");
  EXPECT_EQ(definition.parameters["required"], (Json{"expert", "task"}));
  EXPECT_EQ(definition.parameters["properties"]["expert"]["enum"],
            (Json{"researcher", "fullstack", "qa", "reviewer", "debugger", "operations",
                  "generalEngineer", "uiOperator", "uxDesigner"}));
  // A context that is present but empty still gets its heading; only nullopt leaves the section
  // out.
  EXPECT_EQ(expert_user_message("修复", std::string()),
            "子任务：修复\n\n相关上下文：\n\n\n完成后输出报告：说明做了什么、结果如何、遗留风险。");
  EXPECT_EQ(expert_user_message("修复", std::nullopt),
            "子任务：修复\n\n完成后输出报告：说明做了什么、结果如何、遗留风险。");
}

TEST(ExpertRoles, ACallThatIsNotJsonIsAResearcherWithAnEmptyTask) {
  // The arguments do not parse, yet the call still yields a usable task. Its id is "expert_" and
  // the call's id, so c1 becomes expert_c1.
  const ExpertTask task = read_expert_call({"c1", "DispatchExpert", "{not json"});
  EXPECT_EQ(task.expert_id, "expert_c1");
  EXPECT_EQ(task.role, "researcher");
  EXPECT_EQ(task.task, "");
  EXPECT_EQ(task.context, std::nullopt);
}

// Builds one streamed answer of the lead that makes all the calls at once. Call i gets the id
// "call-i", so the expert dispatched first is known as expert_call-0 in the events.
fakes::ScriptedResponse calls_answer(const std::vector<std::pair<std::string, Json>>& calls) {
  std::vector<std::string> payloads;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // The arguments of a tool call travel as a string of JSON, hence the dump.
    payloads.push_back(fake::tool_call_delta(i, "call-" + std::to_string(i), calls[i].first,
                                             calls[i].second.dump()));
  }
  payloads.push_back(fake::finish_event("tool_calls"));
  return fake::streamed(payloads);
}

Json dispatch(const std::string& role, const std::string& task) {
  return {{"expert", role}, {"task", task}};
}

class ExpertTeamTest : public LoopTest {
 protected:
  // These two options together put the run in the mode in which experts are offered; a test may
  // override them before it calls run.
  ExpertTeamTest() {
    options_.workspace_mode = "code";
    options_.team_mode = "experts";
  }

  // Answers the requests of the expert whose task is `task`.
  void answer_expert(const std::string& task, std::vector<fakes::ScriptedResponse> responses) {
    // The lead and its experts post to the same path, so the route is picked by the task line in
    // the body. The body is raw JSON, where a line break is a backslash and an n, hence the
    // doubled backslash. Ending the match there keeps task "A" from matching one that merely
    // starts with A.
    server_.add_route(
        {"POST", fake::kInferencePath, std::move(responses), true, {"子任务：" + task + "\\n"}});
  }
  // Finds the requests of one expert by the same text as answer_expert, in the order they arrived.
  std::vector<Json> expert_bodies(const std::string& task) const {
    std::vector<Json> out;
    for (const fakes::RecordedRequest& request : inference_requests()) {
      if (request.body.find("子任务：" + task + "\\n") != std::string::npos) {
        out.push_back(*request.json);
      }
    }
    return out;
  }
  std::vector<Json> updates() const {
    std::vector<Json> out;
    for (const std::string& payload : events_.payloads("agent:subagent_update")) {
      out.push_back(Json::parse(payload));
    }
    return out;
  }
  // The messages of the lead's last request.
  Json last_lead_messages() const {
    Json last;
    for (const fakes::RecordedRequest& request : inference_requests()) {
      // Each expert's system prompt holds this sentence and the lead's does not. The loop keeps
      // overwriting last, so the final lead request wins; without one the result is a null Json.
      if (request.body.find("你是子任务执行者") == std::string::npos) {
        last = (*request.json)["messages"];
      }
    }
    return last;
  }

  AgentRunOptions options_;
};

TEST_F(ExpertTeamTest, ThreeExpertsRunAtOnceAndAreCollectedInDispatchOrderBeforeARead) {
  db::testing::write_text(dir_.path() / "a.txt", "alpha\n");
  // Three dispatches and a Read in one answer. "nobody" is no known role, so the third expert runs
  // under the generic name.
  fake::add_inference(
      server_, calls_answer({{"DispatchExpert", dispatch("researcher", "A")},
                             {"DispatchExpert", dispatch("qa", "B")},
                             {"DispatchExpert", dispatch("nobody", "C")},
                             {"Read", Json{{"file_path", (dir_.path() / "a.txt").string()}}}}));
  fake::add_inference(server_, fake::text_answer({"all done"}));
  // A answers only once all three experts have asked: they run at once.
  fakes::ScriptedResponse held = fake::whole_answer("report A");
  // The fake holds this answer back until release("a") is called.
  held.gate = "a";
  answer_expert("A", {held});
  fakes::ScriptedResponse quick = fake::whole_answer("report B");
  // The delays let B finish well before C, while A waits for its gate, so the order of finishing
  // is not left to follow the order of dispatch.
  quick.delay = std::chrono::milliseconds(10);
  answer_expert("B", {quick});
  fakes::ScriptedResponse slower = fake::whole_answer("report C");
  slower.delay = std::chrono::milliseconds(150);
  answer_expert("C", {slower});

  // The run blocks until A is answered, so it needs a thread of its own while this one watches the
  // server and opens the gate.
  std::future<AgentRunResult> running =
      std::async(std::launch::async, [this] { return run("team up", options_); });
  // Four requests are the lead's first and one from each expert. A is still held, so the count
  // reaches four only if B and C were started without waiting for A.
  ASSERT_TRUE(server_.wait_for_requests(4));
  server_.release("a");
  const AgentRunResult result = running.get();
  ASSERT_TRUE(result.ok) << result.text;
  EXPECT_EQ(result.text, "all done");

  std::vector<std::string> order;
  for (const Json& update : updates()) {
    order.push_back(update["status"].get<std::string>() + " " + update["id"].get<std::string>());
  }
  // Three experts with a pending and a running update each make six entries, all of which must
  // come before the first done.
  const std::vector<std::string> pending(order.begin(), order.begin() + 6);
  EXPECT_EQ(std::count_if(pending.begin(), pending.end(),
                          [](const std::string& s) { return s.starts_with("running"); }),
            3);
  std::vector<std::string> pendings;
  for (const std::string& entry : order) {
    if (entry.starts_with("pending")) pendings.push_back(entry);
  }
  EXPECT_EQ(pendings, (std::vector<std::string>{"pending expert_call-0", "pending expert_call-1",
                                                "pending expert_call-2"}));
  // B could be done long before A is released, yet its update must come after A's: results are
  // collected in dispatch order.
  EXPECT_EQ(
      std::vector<std::string>(order.begin() + 6, order.end()),
      (std::vector<std::string>{"done expert_call-0", "done expert_call-1", "done expert_call-2"}));
  // Each expert starts as soon as its pending update is out, so the three pendings may interleave
  // with the first runnings.
  const std::vector<Json> all = updates();
  // The position of this update is not fixed, so it is searched for by status and id.
  const auto third_pending = std::find_if(all.begin(), all.end(), [](const Json& update) {
    return update["status"] == "pending" && update["id"] == "expert_call-2";
  });
  ASSERT_NE(third_pending, all.end());
  EXPECT_EQ(*third_pending, (Json{{"chat_id", chat_id_},
                                  {"id", "expert_call-2"},
                                  {"name", "专家"},
                                  {"role", "nobody"},
                                  {"status", "pending"},
                                  {"task", "C"}}));

  const Json messages = last_lead_messages();
  // Three messages come before the four tool results, so the result of call-i sits at index 3 + i:
  // report A at 3 and the Read at 6.
  ASSERT_EQ(messages.size(), 7U);
  EXPECT_EQ(messages[3],
            (Json{{"content", "report A"}, {"role", "tool"}, {"tool_call_id", "call-0"}}));
  EXPECT_EQ(messages[4]["content"], "report B");
  EXPECT_EQ(messages[5]["content"], "report C");
  EXPECT_EQ(messages[6]["tool_call_id"], "call-3");
  EXPECT_NE(messages[6]["content"].get<std::string>().find("alpha"), std::string::npos);
  // Only the Read is announced as a tool call; the dispatches show up as subagent updates instead.
  const std::vector<std::string> announced = events_.payloads("agent:tool_call");
  ASSERT_EQ(announced.size(), 1U);
  EXPECT_EQ(Json::parse(announced[0])["tool_name"], "Read");

  // Experts are asked without streaming, unlike the lead. Their system prompt is the role prompt,
  // the workspace folder and the sentence by which last_lead_messages tells them apart.
  const Json expert_a = expert_bodies("A").at(0);
  EXPECT_EQ(expert_a["stream"], false);
  EXPECT_EQ(expert_a["max_tokens"], 16384);
  EXPECT_EQ(expert_a["messages"][0]["content"],
            std::string(expert_role_prompt("researcher")) + "\n\n工作区目录：" +
                dir_.path().string() +
                "\n你是子任务执行者，只负责完成分配给自己的子任务并输出报告，不向用户提问。");
}

TEST_F(ExpertTeamTest, AReviewerCallingBashIsRefusedByItsWhitelist) {
  fake::add_inference(server_, calls_answer({{"DispatchExpert", dispatch("reviewer", "R")}}));
  fake::add_inference(server_, fake::text_answer({"reviewed"}));
  // The expert first asks for Bash and, once refused, answers in plain text, so it makes two
  // requests.
  answer_expert("R", {fake::whole_tool_calls(
                          {fake::whole_tool_call("x1", "Bash", Json{{"command", "ls"}}.dump())}),
                      fake::whole_answer("looks fine")});
  ASSERT_TRUE(run("review", options_).ok);

  const std::vector<Json> bodies = expert_bodies("R");
  ASSERT_EQ(bodies.size(), 2U);
  std::vector<std::string> offered;
  for (const Json& tool : bodies[0]["tools"]) offered.push_back(tool["function"]["name"]);
  // The same five tools as in the reviewer's whitelist, but in another order: SearchCodebase comes
  // last here, so the list offered does not follow the whitelist's order.
  EXPECT_EQ(offered,
            (std::vector<std::string>{"Read", "Glob", "Grep", "TodoWrite", "SearchCodebase"}));
  // The refusal goes back to the expert as a tool result, after the system prompt, the task and
  // its own call, so it can carry on with another tool.
  EXPECT_EQ(
      bodies[1]["messages"][3]["content"],
      "Error: 工具 Bash 在当前专家角色（代码审查员）的权限白名单之外，不可使用。请改用白名单内"
      "的工具或直接输出分析结论。");
  // The lead receives just the expert's final text; the refused call stays inside the expert's own
  // conversation.
  EXPECT_EQ(last_lead_messages()[3]["content"], "looks fine");
}

TEST_F(ExpertTeamTest, AnExpertThatKeepsCallingToolsFailsAfterEightIterations) {
  fake::add_inference(server_, calls_answer({{"DispatchExpert", dispatch("fullstack", "F")}}));
  fake::add_inference(server_, fake::text_answer({"sorry"}));
  // The single scripted answer is given to each request, so the expert asks for Glob again and
  // again and only the iteration limit can stop it.
  answer_expert("F", {fake::whole_tool_calls({fake::whole_tool_call(
                         "g1", "Glob", Json{{"pattern", "*.none"}}.dump())})});
  // The failure of an expert does not fail the run: the lead gets it as the text of a tool result
  // and still answers.
  ASSERT_TRUE(run("build it", options_).ok);
  EXPECT_EQ(expert_bodies("F").size(), 8U);
  EXPECT_EQ(last_lead_messages()[3]["content"], "Error: 专家子任务达到最大迭代次数");
  EXPECT_EQ(updates().back()["status"], "failed");
  // A failed dispatch does send a tool result event, marked as an error, besides the failed
  // update.
  const Json result = Json::parse(events_.payloads("agent:tool_result").at(0));
  EXPECT_EQ(result["error"], true);
  EXPECT_EQ(result["tool_name"], "DispatchExpert");
}

TEST_F(ExpertTeamTest, AnInterruptEndsAnExpertsPermissionQuestion) {
  // A real folder is the target of the command, so its survival at the end shows that the command
  // did not run.
  const std::filesystem::path kept = dir_.path() / "kept";
  std::filesystem::create_directories(kept);
  fake::add_inference(server_, calls_answer({{"DispatchExpert", dispatch("debugger", "D")}}));
  answer_expert("D", {fake::whole_tool_calls(
                          {fake::whole_tool_call(
                              "b1", "Bash", Json{{"command", "rm -rf " + kept.string()}}.dump())},
                          "Removing it."),
                      fake::whole_answer("done")});
  // The run stops at the permission question, which nobody answers, so the interrupt has to come
  // from this thread.
  std::future<AgentRunResult> running =
      std::async(std::launch::async, [this] { return run("debug", options_); });
  // Waiting for the event makes sure that the question is open before the interrupt is sent;
  // otherwise the interrupt could land before the expert reaches Bash.
  ASSERT_TRUE(events_.wait_for([](const std::vector<Event>& events) {
    return std::any_of(events.begin(), events.end(),
                       [](const Event& event) { return event.name == "agent:permission_request"; });
  }));
  EXPECT_EQ(permissions_->size(), 1U);
  EXPECT_EQ(send_agent_control(*loops_, chat_id_, Interrupt{}), std::nullopt);
  // The bounded wait reports a run that the interrupt did not end. Once it is ready, get returns
  // without blocking.
  ASSERT_EQ(running.wait_for(kWaitLimit), std::future_status::ready);
  EXPECT_TRUE(running.get().ok);
  // The open question must be removed along with the expert, so no later reply can find it.
  EXPECT_EQ(permissions_->size(), 0U);
  EXPECT_TRUE(std::filesystem::exists(kept));
  EXPECT_EQ(events_.payloads("agent:interrupted").size(), 1U);
  EXPECT_EQ(updates().back()["status"], "failed");
}

TEST_F(ExpertTeamTest, OutsideCodeModeDispatchExpertIsNotOffered) {
  // Overrides the mode set by the fixture and leaves team_mode at "experts", so the workspace mode
  // alone decides.
  options_.workspace_mode = "chat";
  // The model calls the tool although it was not offered. The call must be turned down as unknown
  // and start no expert, which is why updates stays empty.
  fake::add_inference(server_, calls_answer({{"DispatchExpert", dispatch("qa", "Q")}}));
  fake::add_inference(server_, fake::text_answer({"ok"}));
  ASSERT_TRUE(run("hi", options_).ok);
  const std::vector<Json> bodies = inference_bodies();
  for (const Json& tool : bodies.at(0)["tools"])
    EXPECT_NE(tool["function"]["name"], "DispatchExpert");
  EXPECT_EQ(last_lead_messages()[3]["content"], "Error: Unknown tool: DispatchExpert");
  EXPECT_TRUE(updates().empty());
}

}  // namespace
}  // namespace quenlow::services::agent::testing
