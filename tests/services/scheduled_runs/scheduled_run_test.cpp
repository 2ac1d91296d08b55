/*
 * Checks a scheduled task's run in its separate steps, against a real database, a stopped clock
 * and a fake agent turn. execute_scheduled_task reads the payload, creates a chat, titles it,
 * links it to the task and hands the turn to the runner. record_scheduled_run then writes the last
 * run and the next one to the task's row. run_claimed_task does both under a claim and reports the
 * result as an outcome instead of throwing. The tests insert a row, run a step, then compare the
 * recorded turns and the rows left behind.
 */
#include "services/scheduled_runs/scheduled_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "services/scheduled_runs/scheduled_task_fixture.h"

namespace quenlow::services::scheduler {
namespace {

using testing::ScheduledTaskFixture;
using testing::TaskRow;

// Folds both results of a run into one string, so a test can compare success and failure alike. An
// exception that is not an Error passes through and fails the test, so the "runner broke" case
// below also shows that a runner's std::runtime_error arrives here as an Error with its text kept.
class ScheduledRun : public ScheduledTaskFixture {
 protected:
  // The error text execute_scheduled_task throws, or "ok {chat id}".
  std::string run_task(const std::string& id) {
    try {
      return "ok " + execute_scheduled_task(context(), task(id));
    } catch (const Error& error) {
      return error.what();
    }
  }
};

TEST_F(ScheduledRun, ARunTitlesItsChatAndSendsTheMentionsUnattended) {
  // The spaces around the name and the number among the context files are deliberate: the title
  // must come out trimmed, and the 7 must vanish without failing the run.
  insert({.id = "t",
          .name = "  daily report ",
          .payload = R"({"kind":"agentTurn","message":"msg","model":"m-1","workDir":"/w",)"
                     R"("contextFiles":["a",7],"contextDirs":["d"]})"});
  const std::string answer = run_task("t");
  // rfind with position 0 matches only at the start, so this is a prefix test; what follows the
  // three characters of "ok " is the chat id.
  ASSERT_EQ(answer.rfind("ok ", 0), 0u) << answer;
  const std::string chat_id = answer.substr(3);

  const auto turns = fake_.turns();
  ASSERT_EQ(turns.size(), 1u);
  EXPECT_EQ(turns[0].chat_id, chat_id);
  // File mentions come first, then folders, one to a line, and the message last.
  EXPECT_EQ(turns[0].text, "@[file:a]\n@[folder:d]\nmsg");
  EXPECT_EQ(turns[0].work_dir, std::filesystem::path("/w"));
  EXPECT_EQ(turns[0].options.model, "m-1");
  EXPECT_EQ(turns[0].options.permission_mode, permission::PermissionMode::kBypassPermissions);
  EXPECT_EQ(turns[0].options.workspace_mode, "chat");
  EXPECT_EQ(turns[0].options.max_turns, 150u);

  // The last column is 1 because the chat row gets no work_dir, although the turn itself was given
  // /w.
  EXPECT_EQ(rows("SELECT title, mode, model, agent_id, task_id, work_dir IS NULL FROM chats"),
            std::vector<std::string>{"daily report|agent|m-1|builtin-xiaoq|t|1"});
  // Running leaves the task's row alone; recording is a step of its own.
  EXPECT_EQ(task("t").chat_id, std::nullopt);
}

TEST_F(ScheduledRun, PayloadGapsTakeTheDefaults) {
  struct Case {
    const char* name;
    std::string task_name;
    std::string payload;
    std::string title;
    std::string model;
    std::filesystem::path work_dir;
  };
  // With no usable workDir a run falls back to the current directory of the process, which here is
  // the test's own.
  const std::filesystem::path cwd = std::filesystem::current_path();
  // A member of the wrong type counts as absent and is no error. The blank name holds a space, a
  // tab and a U+3000 space; trimming has to remove all three before the default title applies.
  const std::vector<Case> cases = {
      {"no model, no folder", "n", R"({"message":"m"})", "n", "deepseek-v4-flash", cwd},
      {"empty model and folder", "n", R"({"message":"m","model":"","workDir":""})", "n",
       "deepseek-v4-flash", cwd},
      {"members of other types", "n", R"({"message":"m","model":5,"workDir":[]})", "n",
       "deepseek-v4-flash", cwd},
      {"blank name", " \t　", R"({"message":"m"})", "定时任务", "deepseek-v4-flash", cwd},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string id = "t" + std::to_string(i);
    insert({.id = id, .name = cases[i].task_name, .payload = cases[i].payload});
    const std::string answer = run_task(id);
    ASSERT_EQ(answer.rfind("ok ", 0), 0u) << cases[i].name << ": " << answer;
    // The run has finished by now, so the last recorded turn belongs to this case. It is copied
    // because turns() returns a temporary vector.
    const auto turn = fake_.turns().back();
    EXPECT_EQ(turn.text, "m") << cases[i].name;
    EXPECT_EQ(turn.options.model, cases[i].model) << cases[i].name;
    EXPECT_EQ(turn.work_dir, cases[i].work_dir) << cases[i].name;
    EXPECT_EQ(rows("SELECT title || '|' || model FROM chats WHERE id = '" + answer.substr(3) + "'"),
              std::vector<std::string>{cases[i].title + "|" + cases[i].model})
        << cases[i].name;
  }
}

TEST_F(ScheduledRun, ABlankMessageCreatesNothing) {
  // A message of white space, of another type or missing altogether gives the same error, as does
  // a payload that is not an object.
  const std::vector<std::string> payloads = {
      R"({"message":"  \n\t "})", R"({"message":"　"})", R"({"message":3})", "{}", "null", "[]"};
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    insert({.id = "t" + std::to_string(i), .payload = payloads[i]});
    EXPECT_EQ(run_task("t" + std::to_string(i)), "定时任务没有提示词") << payloads[i];
  }
  // The message is checked before any chat is created, so refused runs leave no empty chats
  // behind.
  EXPECT_EQ(count("SELECT count(*) FROM chats"), 0);
  EXPECT_TRUE(fake_.turns().empty());
}

TEST_F(ScheduledRun, TheTurnsErrorIsTheRunsError) {
  insert({.id = "t"});
  fake_.behaviour = [](const AgentTurn&) {
    return std::optional<std::string>("未登录，请先登录账号");
  };
  EXPECT_EQ(run_task("t"), "未登录，请先登录账号");
  // The runner looks up behaviour at each turn, so replacing it between two runs is enough. A
  // thrown exception must end the same way as a returned error text.
  fake_.behaviour = [](const AgentTurn&) -> std::optional<std::string> {
    throw std::runtime_error("runner broke");
  };
  EXPECT_EQ(run_task("t"), "runner broke");
  // The chats stay, linked to the task.
  EXPECT_EQ(count("SELECT count(*) FROM chats WHERE task_id = 't'"), 2);
}

// Each trigger makes one step fail, and the earlier triggers stay in force. A failed title is only
// logged, while a failed link or a failed creation ends the run.
TEST_F(ScheduledRun, DatabaseFailuresOfTheChatSteps) {
  insert({.id = "t", .name = "named"});
  exec_sql(
      "CREATE TRIGGER refuse_title BEFORE UPDATE OF title ON chats "
      "BEGIN SELECT RAISE(ABORT, 'no titles'); END");
  {
    db::testing::LogCapture capture({"quenlow::services::scheduler"});
    const std::string answer = run_task("t");
    EXPECT_EQ(answer.rfind("ok ", 0), 0u) << answer;
    EXPECT_EQ(capture.lines(), std::vector<std::string>{
                                   "quenlow::services::scheduler: rename scheduled chat failed: "
                                   "error returned from database: no titles"});
    // The chat was inserted before the rename was tried, so it keeps the title it was created
    // with.
    EXPECT_EQ(rows("SELECT title FROM chats"), std::vector<std::string>{"新对话"});
  }
  exec_sql(
      "CREATE TRIGGER refuse_link BEFORE UPDATE OF task_id ON chats "
      "BEGIN SELECT RAISE(ABORT, 'no links'); END");
  EXPECT_EQ(run_task("t"), "关联定时任务失败: error returned from database: no links");
  // The first run's chat is linked; the second run's chat had already been created when its link
  // was refused, and it stays without a task.
  EXPECT_EQ(count("SELECT count(*) FROM chats WHERE task_id IS NULL"), 1);
  exec_sql(
      "CREATE TRIGGER refuse_chat BEFORE INSERT ON chats "
      "BEGIN SELECT RAISE(ABORT, 'no chats'); END");
  EXPECT_EQ(run_task("t"), "创建会话失败: error returned from database: no chats");
  // Only the first run got as far as a turn: linking comes before the runner is called.
  EXPECT_EQ(fake_.turns().size(), 1u);
}

TEST_F(ScheduledRun, RecordingMovesTheScheduleOn) {
  insert({.id = "every", .chat_id = "old"});
  insert({.id = "at", .schedule = R"({"kind":"at","at":"2026-03-05T10:00"})"});
  insert({.id = "gone", .delete_after_run = true});
  // The expression has a seconds field in front, so it means 09:00:00 each day. The clock is 250
  // ms past that, which puts the next run on the following day.
  insert({.id = "cron", .schedule = R"({"kind":"cron","expr":"0 0 9 * * *"})"});

  EXPECT_EQ(record_scheduled_run(pool_, task("every"), std::string("new"), time_),
            "2026-03-02T09:01:00.250+00:00");
  // Neither a one-time schedule nor a task deleted after its run has a next run, so both answer
  // nullopt, whatever the row still holds.
  EXPECT_EQ(record_scheduled_run(pool_, task("at"), std::string("c"), time_), std::nullopt);
  EXPECT_EQ(record_scheduled_run(pool_, task("gone"), std::string("c"), time_), std::nullopt);
  EXPECT_EQ(record_scheduled_run(pool_, task("cron"), std::nullopt, time_),
            "2026-03-03T09:00:00+00:00");

  // The "at" time carries no offset and is read in the machine's zone, which the test clock sets
  // to UTC. "cron" was recorded without a chat and keeps its NULL.
  EXPECT_EQ(rows("SELECT id, enabled, chat_id, last_run, next_run FROM scheduled_tasks "
                 "ORDER BY id"),
            (std::vector<std::string>{
                // Switched off before its time: it keeps the time but never runs at it.
                "at|0|c|2026-03-02T09:00:00.250+00:00|2026-03-05T10:00:00+00:00",
                "cron|1|NULL|2026-03-02T09:00:00.250+00:00|2026-03-03T09:00:00+00:00",
                "every|1|new|2026-03-02T09:00:00.250+00:00|2026-03-02T09:01:00.250+00:00",
            }));
  EXPECT_FALSE(exists("gone"));
}

TEST_F(ScheduledRun, AnArrayFormAtScheduleIsSwitchedOffToo) {
  // The kind may be a member of an object or the first element of an array. It is compared
  // case-sensitively, and a null schedule is simply not an "at" schedule.
  EXPECT_TRUE(is_at_schedule(nlohmann::json::parse(R"({"kind":"at","at":"x"})")));
  EXPECT_TRUE(is_at_schedule(nlohmann::json::parse(R"(["at","2026-03-05T10:00"])")));
  EXPECT_FALSE(is_at_schedule(nlohmann::json::parse(R"({"kind":"At"})")));
  EXPECT_FALSE(is_at_schedule(nlohmann::json::parse(R"(["every",60000])")));
  EXPECT_FALSE(is_at_schedule(nullptr));
}

TEST_F(ScheduledRun, RecordingATaskDeletedMeanwhileWritesNothing) {
  insert({.id = "t"});
  // This copy outlives its row, as it does when a task is deleted during its run. Recording must
  // update and never insert, or the task would come back.
  const db::ScheduledTask loaded = task("t");
  exec_sql("DELETE FROM scheduled_tasks");
  db::testing::LogCapture capture({"quenlow::services::scheduler"});
  EXPECT_EQ(record_scheduled_run(pool_, loaded, std::string("c"), time_), std::nullopt);
  EXPECT_EQ(count("SELECT count(*) FROM scheduled_tasks"), 0);
  EXPECT_TRUE(capture.lines().empty());
}

TEST_F(ScheduledRun, AFailedRecordingIsLoggedAndLeavesTheRow) {
  insert({.id = "t", .next_run = "2026-03-02T08:00:00+00:00"});
  exec_sql(
      "CREATE TRIGGER refuse BEFORE UPDATE ON scheduled_tasks "
      "BEGIN SELECT RAISE(ABORT, 'read only'); END");
  db::testing::LogCapture capture({"quenlow::services::scheduler"});
  // The database error is logged rather than thrown, and the answer is nullopt because no new time
  // was stored.
  EXPECT_EQ(record_scheduled_run(pool_, task("t"), std::string("c"), time_), std::nullopt);
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{"quenlow::services::scheduler: failed to update task t after "
                                     "run: error returned from database: read only"});
  EXPECT_EQ(task("t").next_run, "2026-03-02T08:00:00+00:00");
}

TEST_F(ScheduledRun, AFailedRunIsRecordedWithTheEarlierChat) {
  insert({.id = "t", .payload = R"({"message":" "})", .chat_id = "earlier"});
  // Locals are destroyed in reverse order, so the claim goes before the state it was taken from.
  SchedulerState state;
  auto claim = RunClaim::try_take(state, "t");
  ASSERT_TRUE(claim);
  const RunOutcome outcome = run_claimed_task(context(), task("t"), *claim);
  EXPECT_EQ(outcome.error, "定时任务没有提示词");
  EXPECT_EQ(outcome.chat_id, std::nullopt);
  // A failed run still moves the schedule on; otherwise the task would stay due and fail again on
  // each pass.
  EXPECT_EQ(outcome.next_run, "2026-03-02T09:01:00.250+00:00");
  // The outcome has no chat id, and recording without one keeps the id already in the row.
  EXPECT_EQ(rows("SELECT chat_id, last_run FROM scheduled_tasks"),
            std::vector<std::string>{"earlier|2026-03-02T09:00:00.250+00:00"});
}

}  // namespace
}  // namespace quenlow::services::scheduler
