/*
 * Confirms stored plans through the `confirm_plan` command and looks at what reaches the agent
 * run, which the fixture records and answers in place of a real one. The order matters: the status
 * is stored, the event is sent, and then the run starts with options gathered from the chat row
 * and the settings. A chat without a plan must leave the database, the events and the runs
 * untouched.
 */
#include <gtest/gtest.h>

#include "chat_fixture.h"

namespace quenlow::commands {
namespace {

using ConfirmPlan = ChatFixture;

TEST_F(ConfirmPlan, StoresTheStatusAndEmitsThePlanBeforeTheRunStarts) {
  exec(
      "INSERT INTO chats (id, work_dir, agent_id, goal_enabled, goal_objective, plan_json, "
      "plan_status) VALUES ('c', NULL, 'a1', 1, '', '{\"content\":\"步骤\"}', 'draft')");
  exec("UPDATE chats SET workspace_mode = ''");  // passed on unchanged
  exec(
      "INSERT INTO app_settings (key, value) VALUES ('workspace_dir', '/bound'), "
      "('default_model', 'm1')");
  std::string status_at_run;
  std::vector<host::RecordingHost::Event> events_at_run;
  // This hook is called as the run starts, so what it captures shows the state at that moment.
  // Looking after invoke returns could not tell whether the status and the event came before the
  // run.
  on_run_ = [&](const services::agent::AgentRunInput&) {
    status_at_run = sqlite("SELECT plan_status FROM chats;");
    events_at_run = host_.events();
  };
  EXPECT_EQ(invoke("confirm_plan", R"({"chatId":"c","model":""})"), "ok null");
  EXPECT_EQ(status_at_run, "confirmed\n");
  ASSERT_EQ(events_at_run.size(), 1U);
  EXPECT_EQ(events_at_run[0].name, "agent:quest_plan");
  EXPECT_EQ(events_at_run[0].payload, R"({"chat_id":"c","plan":"步骤","status":"confirmed"})");

  ASSERT_EQ(runs().size(), 1U);
  // The local copy keeps `run` valid for the checks below.
  const std::vector<services::agent::AgentRunInput> all = runs();
  const services::agent::AgentRunInput& run = all[0];
  EXPECT_EQ(run.message, "已确认计划，请开始执行");
  EXPECT_FALSE(run.images);
  // work_dir is NULL, so the bound workspace is used.
  EXPECT_EQ(run.workspace_dir, "/bound");
  // An empty model in the arguments counts as none and gives way to default_model.
  EXPECT_EQ(run.options.model, "m1");
  EXPECT_EQ(run.options.workspace_mode, "");
  EXPECT_EQ(run.options.team_mode, "agent");
  EXPECT_EQ(run.options.plan_status, "confirmed");
  EXPECT_EQ(run.options.confirmed_plan, "步骤");  // the plan's text, not its stored wrapper
  // The row never sets spec_enabled; the run gets it switched on all the same.
  EXPECT_TRUE(run.options.spec_enabled);
  EXPECT_TRUE(run.options.goal_enabled);
  // Unlike workspace_mode, an empty objective is turned into no value.
  EXPECT_EQ(run.options.goal_objective, std::nullopt);
  EXPECT_EQ(run.options.agent_id, "a1");
  EXPECT_EQ(run.options.goal_max_turns, 20U);
  EXPECT_EQ(run.options.context_window, 256000U);

  // A confirmed plan can be confirmed again; a plan that is not an object is sent whole.
  exec("UPDATE chats SET plan_json = 'plain text', work_dir = '', workspace_mode = 'code'");
  EXPECT_EQ(invoke("confirm_plan", R"({"chatId":"c","model":"m2"})"), "ok null");
  EXPECT_EQ(host_.events().back().payload,
            R"({"chat_id":"c","plan":"plain text","status":"confirmed"})");
  EXPECT_EQ(runs()[1].options.model, "m2");
  EXPECT_EQ(runs()[1].options.confirmed_plan, "plain text");
  EXPECT_EQ(runs()[1].options.workspace_mode, "code");
  // The empty work_dir selects the current folder although `/bound` is still set.
  EXPECT_EQ(runs()[1].workspace_dir, std::filesystem::current_path());
}

TEST_F(ConfirmPlan, WithoutAPlanNothingHappens) {
  // A NULL plan and an empty one are both refused, whatever the status says.
  exec(
      "INSERT INTO chats (id, plan_json, plan_status) VALUES ('c', NULL, 'rejected'), "
      "('e', '', 'draft')");
  EXPECT_EQ(invoke("confirm_plan", R"({"chatId":"c"})"), "err 没有待确认的计划");
  EXPECT_EQ(invoke("confirm_plan", R"({"chatId":"e"})"), "err 没有待确认的计划");
  EXPECT_EQ(invoke("confirm_plan", R"({"chatId":"none"})"), "err 对话不存在");
  EXPECT_TRUE(host_.events().empty());
  EXPECT_TRUE(runs().empty());
  EXPECT_EQ(sqlite("SELECT plan_status FROM chats ORDER BY id;"), "rejected\ndraft\n");
}

TEST_F(ConfirmPlan, TheRunsErrorIsTheAnswer) {
  exec("INSERT INTO chats (id, plan_json) VALUES ('c', 'p')");
  run_result_ = {false, "未登录，请先登录账号"};
  EXPECT_EQ(invoke("confirm_plan", R"({"chatId":"c"})"), "err 未登录，请先登录账号");
  // The status is stored before the run, and a failed run does not take it back.
  EXPECT_EQ(sqlite("SELECT plan_status FROM chats;"), "confirmed\n");
}

}  // namespace
}  // namespace quenlow::commands
