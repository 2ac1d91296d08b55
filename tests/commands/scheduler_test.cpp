/*
 * Drives the scheduled-task commands through the dispatcher and checks their replies, the rows
 * they leave in scheduled_tasks and chats, and the change signal of SchedulerState. The fixture
 * registers a SchedulerState and a fake turn runner with the app, so a run started by hand ends in
 * the fake instead of a model. Tests script that fake through its behaviour field and read back
 * the turns it received. Where no command can produce a wanted row, a test edits the table by SQL
 * between two calls.
 */
#include "commands/scheduler.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <future>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "command_fixture.h"
#include "db/test_support.h"
#include "services/scheduled_runs/fake_turn_runner.h"
#include "services/scheduler/scheduler_state.h"
#include "support/time/rfc3339.h"

namespace quenlow::commands {
namespace {

using namespace std::chrono_literals;
using services::scheduler::AgentTurn;
using services::scheduler::SchedulerState;
using TimePoint = std::chrono::system_clock::time_point;

// The scheduler state and the fake runner are shared with the commands under test, so a test can
// look at claims, change signals and turns directly instead of guessing them from replies.
class SchedulerCommands : public CommandFixture {
 protected:
  SchedulerCommands() {
    // Cron fields are read in the machine's zone.
    if (const char* tz = getenv("TZ")) saved_tz_ = tz;
    // The old value was copied into a string first, because setenv may invalidate the pointer that
    // getenv returned.
    setenv("TZ", "UTC", 1);
    app_.states().manage(scheduler_);
    app_.states().manage(fake_.runner());
  }
  // The environment belongs to the whole process, so it is put back for the tests that follow. A
  // TZ that was not set is removed again rather than set to an empty string, which is a different
  // state.
  ~SchedulerCommands() override {
    if (saved_tz_) {
      setenv("TZ", saved_tz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
  }

  // Delivers a call and answers its reply later: "ok {json}" or "err {text}".
  std::future<std::string> start(const std::string& command, std::string_view args_json) {
    // The resolver may run after this method has returned, so the lambda shares ownership of the
    // promise. A std::promise cannot be copied, hence the shared pointer. One reply per call is
    // expected, since a second set_value would throw.
    auto promise = std::make_shared<std::promise<std::string>>();
    auto future = promise->get_future();
    dispatcher_.deliver(host::Call{command, host::Payload::json(json::parse(args_json)),
                                   host::Origin{"main", true},
                                   host::Resolver([promise](host::Reply reply) {
                                     promise->set_value((reply.ok ? "ok " : "err ") + reply.body);
                                   })});
    return future;
  }

  // The answer of an "ok" reply as JSON; fails the test on an error.
  nlohmann::json ok(const std::string& reply) {
    // A failed check does not stop the method, so an error reply leaves through the null below.
    // Parsing its text as JSON would throw and hide the reply printed here.
    EXPECT_EQ(reply.rfind("ok ", 0), 0u) << reply;
    if (reply.rfind("ok ", 0) != 0) return nullptr;
    return nlohmann::json::parse(reply.substr(3));
  }

  // The id of a new task.
  std::string create(const std::string& name, const std::string& schedule,
                     const std::string& payload) {
    // The name is dumped as a JSON string and may hold quotes, while schedule and payload are
    // pasted in as they are and must already be JSON. For example create("a", "{}", "{}") sends
    // {"name":"a","schedule":{},"payload":{}}.
    const auto task = ok(invoke("create_scheduled_task",
                                R"({"name":)" + nlohmann::json(name).dump() + R"(,"schedule":)" +
                                    schedule + R"(,"payload":)" + payload + "}"));
    return task.value("id", "");
  }

  // Goes straight to the pool, past the commands, so a test can store values that a command would
  // not compute, such as the next_run 'kept'.
  void exec_sql(const std::string& sql) { app_.state<db::Pool>()->acquire()->execute(sql); }

  // Gives one string per row with the columns joined by "|", for example
  // "1|2026-03-01T09:01:00+00:00" for enabled and next_run.
  std::vector<std::string> rows(std::string_view sql) {
    return db::testing::rows_of(*app_.state<db::Pool>()->acquire(), sql);
  }

  // Needs a string in valid RFC 3339 form, because the parse result is dereferenced unchecked.
  // Comparing instants instead of texts keeps the number of fraction digits out of the comparison.
  static TimePoint instant(const nlohmann::json& stamp) {
    return *timefmt::parse_rfc3339(stamp.get<std::string>());
  }

  // The id is pasted in without escaping, which suits generated ids and the plain words used here.
  static std::string id_args(const std::string& id) { return R"({"id":")" + id + R"("})"; }

  std::shared_ptr<SchedulerState> scheduler_ = std::make_shared<SchedulerState>();
  services::scheduler::testing::FakeTurnRunner fake_;
  // Stays empty when TZ was not set, which tells the destructor to unset it.
  std::optional<std::string> saved_tz_;
};

// The moment of creation is not part of the reply, so two clock readings around the call give the
// bounds for next_run.
TEST_F(SchedulerCommands, CreateAnswersTheStoredTaskWithItsNextRun) {
  const TimePoint before = std::chrono::system_clock::now();
  const std::string reply = invoke(
      "create_scheduled_task", R"({"name":" 日报 ","schedule":{"kind":"every","everyMs":1800000},)"
                               R"("payload":{"kind":"agentTurn","message":"写日报"}})");
  const TimePoint after = std::chrono::system_clock::now();
  const auto task = ok(reply);
  std::vector<std::string> keys;
  // Plain nlohmann::json sorts its keys, so the order the command wrote them in can be seen only
  // by parsing the raw text as ordered_json.
  const auto in_order = nlohmann::ordered_json::parse(reply.substr(3));
  for (const auto& member : in_order.items()) {
    keys.push_back(member.key());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "chat_id", "name", "cron", "prompt", "schedule",
                                            "payload", "enabled", "delete_after_run", "last_run",
                                            "next_run"}));
  EXPECT_EQ(task["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(task["chat_id"], nullptr);
  // The name is stored with its surrounding blanks, not trimmed.
  EXPECT_EQ(task["name"], " 日报 ");
  // An interval has no cron expression, so the cron text is empty, while the prompt is taken from
  // the payload's message.
  EXPECT_EQ(task["cron"], "");
  EXPECT_EQ(task["prompt"], "写日报");
  EXPECT_EQ(task["schedule"], nlohmann::json::parse(R"({"kind":"every","everyMs":1800000})"));
  EXPECT_EQ(task["enabled"], true);
  EXPECT_EQ(task["delete_after_run"], false);
  EXPECT_EQ(task["last_run"], nullptr);
  // A stamp cut to whole milliseconds can lie just under the finer clock reading, hence the 1 ms
  // of slack. The upper bound needs none, since cutting only makes a stamp earlier.
  EXPECT_GE(instant(task["next_run"]), before + 30min - 1ms);
  EXPECT_LE(instant(task["next_run"]), after + 30min);

  const auto listed = ok(invoke("list_scheduled_tasks", "{}"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], task);
}

// Creation accepts each of these inputs and stores schedule and payload unchanged. What cannot be
// derived from them becomes an empty text or a null next_run instead of an error.
TEST_F(SchedulerCommands, WhatCreateDerivesAndStores) {
  struct Case {
    const char* name;
    std::string schedule;
    std::string payload;
    std::string cron;
    std::string prompt;
    bool has_next_run;
  };
  // "0 9 * *" has four fields, so its text is kept as cron but gives no run. An "at" in 2020 is
  // already over, and "Every" does not match the kind "every". A message of 5 is no string, so the
  // prompt is empty, yet the interval beside it still gives a next run.
  const std::vector<Case> cases = {
      {"five-field cron", R"({"kind":"cron","expr":"0 9 * * *"})", R"({"message":"m"})",
       "0 9 * * *", "m", true},
      {"invalid cron", R"({"kind":"cron","expr":"0 9 * *"})", R"({"message":"m"})", "0 9 * *", "m",
       false},
      {"past at", R"({"kind":"at","at":"2020-01-01T09:30"})", R"({"message":"m"})", "", "m", false},
      {"message of another type", R"({"kind":"every","everyMs":60000})", R"({"message":5})", "", "",
       true},
      {"unreadable schedule", R"({"kind":"Every","everyMs":60000})", "null", "", "", false},
      {"null schedule", "null", R"("text")", "", "", false},
  };
  for (const Case& c : cases) {
    const auto task = ok(invoke("create_scheduled_task", R"({"name":"n","schedule":)" + c.schedule +
                                                             R"(,"payload":)" + c.payload + "}"));
    EXPECT_EQ(task["cron"], c.cron) << c.name;
    EXPECT_EQ(task["prompt"], c.prompt) << c.name;
    EXPECT_EQ(task["schedule"], nlohmann::json::parse(c.schedule)) << c.name;
    EXPECT_EQ(task["payload"], nlohmann::json::parse(c.payload)) << c.name;
    EXPECT_EQ(task["next_run"].is_string(), c.has_next_run) << c.name;
    EXPECT_EQ(task["enabled"], true) << c.name;
  }
  // The list is newest first, so its last entry is the first case, the daily 09:00 cron.
  const auto cron = ok(invoke("list_scheduled_tasks", "{}")).back();
  const std::string next = cron["next_run"];
  // Cutting the ten characters of the date leaves the time and the offset. The value holds because
  // the fixture pins TZ to UTC.
  EXPECT_EQ(next.substr(10), "T09:00:00+00:00");
  // A daily time is at most one day away: at 10:00 the next 09:00 is 23 hours off.
  EXPECT_LE(instant(cron["next_run"]), std::chrono::system_clock::now() + 24h);
  // Stored as compact JSON, keys in byte order.
  EXPECT_EQ(rows("SELECT schedule FROM scheduled_tasks ORDER BY rowid LIMIT 1"),
            std::vector<std::string>{R"({"expr":"0 9 * * *","kind":"cron"})"});
}

// The two tasks are created right after one another, so the order has to hold for nearly equal
// creation times too. An empty schedule object is accepted and comes back as it was sent.
TEST_F(SchedulerCommands, TheListIsNewestFirstAndEmptyAtFirst) {
  EXPECT_EQ(invoke("list_scheduled_tasks", "{}"), "ok []");
  const std::string first = create("a", "{}", "{}");
  const std::string second = create("b", "{}", "{}");
  const auto listed = ok(invoke("list_scheduled_tasks", "{}"));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["id"], second);
  EXPECT_EQ(listed[1]["id"], first);
  EXPECT_EQ(listed[1]["schedule"], nlohmann::json::object());
}

// An update replaces name, schedule and payload and derives prompt and next_run again. The enabled
// flag, the chat and the last run stay as they were stored.
TEST_F(SchedulerCommands, UpdateRecomputesFromTheStoredLastRun) {
  const std::string id = create("a", R"({"kind":"at","at":"2020-01-01T09:30"})", "{}");
  // Gives the row a past run, a chat and a disabled state without running it, so that each of them
  // can be seen to survive the update.
  exec_sql(
      "UPDATE scheduled_tasks SET enabled = 0, chat_id = 'c', "
      "last_run = '2026-03-01T09:00:00.250+00:00' WHERE id = '" +
      id + "'");
  const auto task = ok(invoke("update_scheduled_task",
                              R"({"id":")" + id +
                                  R"(","name":"b","schedule":{"kind":"every","everyMs":60000},)"
                                  R"("payload":{"message":"new"}})"));
  EXPECT_EQ(task["name"], "b");
  EXPECT_EQ(task["prompt"], "new");
  // Counted from the stored last run and not from the clock: 09:00:00.250 plus 60000 ms is
  // 09:01:00.250, with the fraction kept.
  EXPECT_EQ(task["next_run"], "2026-03-01T09:01:00.250+00:00");
  EXPECT_EQ(task["enabled"], false);
  EXPECT_EQ(task["chat_id"], "c");
  EXPECT_EQ(task["last_run"], "2026-03-01T09:00:00.250+00:00");
  EXPECT_EQ(
      invoke("update_scheduled_task", R"({"id":"nobody","name":"b","schedule":{},"payload":{}})"),
      "err 定时任务不存在");
}

TEST_F(SchedulerCommands, ToggleKeepsOrRecomputesTheNextRun) {
  const std::string id = create("a", R"({"kind":"every","everyMs":60000})", "{}");
  // 'kept' is no timestamp, so finding it unchanged proves that switching off does not compute a
  // new run.
  exec_sql("UPDATE scheduled_tasks SET next_run = 'kept', last_run = '2026-03-01T09:00:00+00:00'");
  auto task = ok(invoke("toggle_scheduled_task", R"({"id":")" + id + R"(","enabled":false})"));
  EXPECT_EQ(task["enabled"], false);
  EXPECT_EQ(task["next_run"], "kept");
  task = ok(invoke("toggle_scheduled_task", R"({"id":")" + id + R"(","enabled":true})"));
  EXPECT_EQ(task["enabled"], true);
  // Switching on does compute: the last run at 09:00:00 plus 60000 ms gives 09:01:00.
  EXPECT_EQ(task["next_run"], "2026-03-01T09:01:00+00:00");
  // Reads the row itself, so the new values are known to be stored and not just answered.
  EXPECT_EQ(rows("SELECT enabled, next_run FROM scheduled_tasks"),
            std::vector<std::string>{"1|2026-03-01T09:01:00+00:00"});
  EXPECT_EQ(invoke("toggle_scheduled_task", R"({"id":"nobody","enabled":true})"),
            "err 定时任务不存在");
}

// The second call finds no row and still answers null, so deleting can be repeated without an
// error, unlike update and toggle, which refuse an unknown id.
TEST_F(SchedulerCommands, DeleteIsNullEvenForAnUnknownId) {
  const std::string id = create("a", "{}", "{}");
  EXPECT_EQ(invoke("delete_scheduled_task", id_args(id)), "ok null");
  EXPECT_EQ(invoke("delete_scheduled_task", id_args(id)), "ok null");
  EXPECT_EQ(invoke("list_scheduled_tasks", "{}"), "ok []");
}

TEST_F(SchedulerCommands, EveryWriteWakesTheLoop) {
  // Taken before the first write, so that the create below counts as news for this receiver.
  auto changes = scheduler_->changes();
  const std::string id = create("a", "{}", "{}");
  EXPECT_TRUE(changes.has_changed());
  for (const auto& [command, args] : std::vector<std::pair<std::string, std::string>>{
           {"update_scheduled_task",
            R"({"id":")" + id + R"(","name":"b","schedule":{},"payload":{}})"},
           {"toggle_scheduled_task", R"({"id":")" + id + R"(","enabled":false})"},
           {"delete_scheduled_task", id_args(id)}}) {
    // Marks the latest change as seen. Without it has_changed would still report the previous
    // command, and the check would pass for a command that wakes nobody.
    changes.get_and_update();
    ok(invoke(command, args));
    EXPECT_TRUE(changes.has_changed()) << command;
  }
  // Clears the signal of the delete, so that the list, which only reads, can be shown to raise
  // none.
  changes.get_and_update();
  invoke("list_scheduled_tasks", "{}");
  EXPECT_FALSE(changes.has_changed());
}

// The text of the failing statement becomes the reply. For a run by hand the lookup fails before
// it can be known whether the task exists.
TEST_F(SchedulerCommands, DatabaseFailuresAreAnsweredAsTheirText) {
  exec_sql("DROP TABLE scheduled_tasks");
  EXPECT_EQ(invoke("list_scheduled_tasks", "{}"),
            "err error returned from database: no such table: scheduled_tasks");
  EXPECT_EQ(invoke("create_scheduled_task", R"({"name":"n","schedule":{},"payload":{}})"),
            "err error returned from database: no such table: scheduled_tasks");
  EXPECT_EQ(invoke("run_scheduled_task_now", id_args("t")),
            "err error returned from database: no such table: scheduled_tasks");
}

TEST_F(SchedulerCommands, RunNowRunsADisabledTaskAndRecordsIt) {
  const std::string id =
      create("周报", R"({"kind":"every","everyMs":60000})",
             R"({"message":"msg","contextFiles":["a"],"contextDirs":["d"],"workDir":"/w"})");
  ok(invoke("toggle_scheduled_task", R"({"id":")" + id + R"(","enabled":false})"));
  const TimePoint before = std::chrono::system_clock::now();
  // Taken after the create and the toggle, so that a change seen at the end comes from the run.
  auto changes = scheduler_->changes();
  const auto chat_id = ok(invoke("run_scheduled_task_now", id_args(id)));
  ASSERT_TRUE(chat_id.is_string());

  const auto turns = fake_.turns();
  ASSERT_EQ(turns.size(), 1u);
  EXPECT_EQ(turns[0].chat_id, chat_id);
  // Files and folders of the payload become one marker line each, files first, ahead of the
  // message.
  EXPECT_EQ(turns[0].text, "@[file:a]\n@[folder:d]\nmsg");
  EXPECT_EQ(turns[0].work_dir, "/w");
  EXPECT_EQ(turns[0].options.permission_mode,
            services::permission::PermissionMode::kBypassPermissions);
  // The run makes a chat that carries the task's name as title and points back to the task.
  EXPECT_EQ(rows("SELECT title, task_id FROM chats"), std::vector<std::string>{"周报|" + id});

  const auto task = ok(invoke("list_scheduled_tasks", "{}"))[0];
  EXPECT_EQ(task["enabled"], false);
  EXPECT_EQ(task["chat_id"], chat_id);
  EXPECT_GE(instant(task["last_run"]), before);
  // The next run is counted from the recorded last run, so the two lie exactly one interval of
  // 60000 ms apart. The task stays disabled all the while.
  EXPECT_EQ(instant(task["next_run"]), instant(task["last_run"]) + 1min);
  EXPECT_FALSE(scheduler_->is_running(id));
  EXPECT_TRUE(changes.has_changed());
}

TEST_F(SchedulerCommands, RunNowWhileTheTaskRunsIsRefused) {
  const std::string id = create("a", R"({"kind":"every","everyMs":60000})", R"({"message":"m"})");
  std::promise<void> release;
  // The behaviour has to be copyable, which a lambda holding a plain std::future is not, so the
  // future is shared.
  std::shared_future<void> released = release.get_future().share();
  fake_.behaviour = [released](const AgentTurn&) -> std::optional<std::string> {
    released.wait();
    return std::nullopt;
  };
  db::testing::LogCapture capture({"quenlow::commands::scheduler"});
  // invoke hands back the finished reply, which cannot come before the release below, so the first
  // call goes through start.
  auto first = start("run_scheduled_task_now", id_args(id));
  // Once the fake has the turn, the task's claim is held. Sending the second call earlier could
  // let it win the claim instead.
  ASSERT_TRUE(fake_.wait_for_turns(1));
  EXPECT_EQ(invoke("run_scheduled_task_now", id_args(id)), "err 该任务正在执行中");
  EXPECT_TRUE(scheduler_->is_running(id));
  release.set_value();
  // Waiting for the reply comes first. The claim must already be gone when it arrives, so that a
  // caller can run the task again at once.
  EXPECT_EQ(first.get().rfind("ok \"", 0), 0u);
  EXPECT_FALSE(scheduler_->is_running(id));
  // The refused call was turned away before the runner, and it is the one that leaves a log line.
  EXPECT_EQ(fake_.turns().size(), 1u);
  EXPECT_EQ(capture.lines(), std::vector<std::string>{"quenlow::commands::scheduler: run "
                                                      "scheduled task " +
                                                      id + " failed: 该任务正在执行中"});
}

// An exception must end like a returned error, with its text as the reply. A claim left behind
// would refuse each later run of this task as still running.
TEST_F(SchedulerCommands, ARunnerThatThrowsStillReleasesTheClaim) {
  const std::string id = create("a", R"({"kind":"every","everyMs":60000})", R"({"message":"m"})");
  fake_.behaviour = [](const AgentTurn&) -> std::optional<std::string> {
    throw std::runtime_error("runner broke");
  };
  EXPECT_EQ(invoke("run_scheduled_task_now", id_args(id)), "err runner broke");
  EXPECT_FALSE(scheduler_->is_running(id));
  // Recorded like any failed run: the chat stays, the task keeps no chat of it.
  const auto task = ok(invoke("list_scheduled_tasks", "{}"))[0];
  EXPECT_TRUE(task["last_run"].is_string());
  EXPECT_EQ(task["chat_id"], nullptr);
  // Without a behaviour the fake succeeds, so this second run shows that the task can be claimed
  // again.
  fake_.behaviour = nullptr;
  EXPECT_EQ(invoke("run_scheduled_task_now", id_args(id)).rfind("ok \"", 0), 0u);
}

// Takes three failures in turn: an unknown task, a task without a prompt and an error from the
// runner. One log capture spans them all, so the lines at the end also fix their order.
TEST_F(SchedulerCommands, RunNowFailures) {
  db::testing::LogCapture capture({"quenlow::commands::scheduler"});
  EXPECT_EQ(invoke("run_scheduled_task_now", id_args("nobody")), "err 定时任务不存在");
  EXPECT_FALSE(scheduler_->is_running("nobody"));

  // A message of one blank counts as no prompt. The failed attempt still uses up a task marked
  // delete_after_run, so the task is gone afterwards and no chat was made.
  const std::string once = create("a", R"({"kind":"every","everyMs":60000})", R"({"message":" "})");
  exec_sql("UPDATE scheduled_tasks SET delete_after_run = 1");
  EXPECT_EQ(invoke("run_scheduled_task_now", id_args(once)), "err 定时任务没有提示词");
  EXPECT_EQ(invoke("list_scheduled_tasks", "{}"), "ok []");
  EXPECT_EQ(rows("SELECT count(*) FROM chats"), std::vector<std::string>{"0"});

  // A text returned by the behaviour is the run's error, while nullopt means success.
  fake_.behaviour = [](const AgentTurn&) {
    return std::optional<std::string>("未登录，请先登录账号");
  };
  const std::string at =
      create("b", R"({"kind":"at","at":"2099-01-01T09:30"})", R"({"message":"m"})");
  EXPECT_EQ(invoke("run_scheduled_task_now", id_args(at)), "err 未登录，请先登录账号");
  // The time in 2099 is still ahead, yet a run by hand uses up a one-time task even when it fails,
  // so it is switched off.
  EXPECT_EQ(ok(invoke("list_scheduled_tasks", "{}"))[0]["enabled"], false);
  EXPECT_TRUE(fake_.turns().size() == 1u);

  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{
                "quenlow::commands::scheduler: run scheduled task nobody failed: 定时任务不存在",
                "quenlow::commands::scheduler: run scheduled task " + once +
                    " failed: 定时任务没有提示词",
                "quenlow::commands::scheduler: run scheduled task " + at +
                    " failed: 未登录，请先登录账号",
            }));
}

}  // namespace
}  // namespace quenlow::commands
