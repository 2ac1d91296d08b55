/*
 * Tests the scheduler loop at two levels. With Loop, a test calls single ticks on its own thread:
 * a tick fills in missing next runs, runs the due tasks one after another, records them and
 * answers the earliest coming run, if there is one. wait_before_next_pass turns that answer into a
 * sleep. With RunningLoop the whole loop runs on a second thread, and a test changes the database
 * or the clock first and then signals the change. The clock moves only when a test sets it, so the
 * expected times are exact.
 */
#include "services/scheduled_runs/scheduler_loop.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <stdexcept>
#include <thread>

#include "services/scheduled_runs/scheduled_task_fixture.h"
#include "support/wait_limit.h"

namespace quenlow::services::scheduler {
namespace {

using namespace std::chrono_literals;
using testing::ScheduledTaskFixture;
using testing::TaskRow;
using TimePoint = std::chrono::system_clock::time_point;

// The stamp must be valid RFC 3339: the parsed optional is dereferenced unchecked.
TimePoint at(std::string_view stamp) {
  return *timefmt::parse_rfc3339(stamp);
}

class Loop : public ScheduledTaskFixture {
 protected:
  std::optional<TimePoint> tick() { return loop_.tick(stop_); }

  // Declared ahead of loop_, whose initialiser uses it; members are initialised in the order of
  // declaration.
  std::shared_ptr<SchedulerState> state_ = std::make_shared<SchedulerState>();
  runtime::CancellationToken stop_;
  // The clock pointer shares ownership with an empty shared_ptr, so it refers to the fixture's
  // time_ without ever deleting it. time_ is a member of the base class and therefore outlives
  // loop_.
  SchedulerLoop loop_{pool_, state_, runner_,
                      std::shared_ptr<const MachineTime>(std::shared_ptr<void>(), &time_)};
};

TEST_F(Loop, ATickRunsADueTaskUnattendedAndWritesItsRow) {
  insert({.id = "t",
          .name = "daily report",
          .payload = R"({"message":"msg","contextFiles":["a"],"contextDirs":["d"]})",
          .next_run = "2026-03-02T09:00:00+00:00"});
  db::testing::LogCapture capture({"quenlow::services::scheduler"});
  // The next run counts from the clock and not from the time that was due: 09:00:00.250 plus 60 s,
  // not 09:01:00.
  EXPECT_EQ(tick(), at("2026-03-02T09:01:00.250Z"));

  const auto turns = fake_.turns();
  ASSERT_EQ(turns.size(), 1u);
  EXPECT_EQ(turns[0].text, "@[file:a]\n@[folder:d]\nmsg");
  EXPECT_EQ(turns[0].options.permission_mode, permission::PermissionMode::kBypassPermissions);
  EXPECT_EQ(turns[0].options.model, "deepseek-v4-flash");
  EXPECT_EQ(rows("SELECT title, task_id FROM chats WHERE id = '" + turns[0].chat_id + "'"),
            std::vector<std::string>{"daily report|t"});
  const db::ScheduledTask row = task("t");
  EXPECT_EQ(row.chat_id, turns[0].chat_id);
  EXPECT_EQ(row.last_run, "2026-03-02T09:00:00.250+00:00");
  EXPECT_EQ(row.next_run, "2026-03-02T09:01:00.250+00:00");
  EXPECT_TRUE(row.enabled);
  EXPECT_FALSE(state_->is_running("t"));
  // A run that ends well logs its start and nothing more.
  EXPECT_EQ(capture.lines(), std::vector<std::string>{"quenlow::services::scheduler: running "
                                                      "scheduled task t (daily report)"});
}

// Only "not yet", due one millisecond after the clock, gives the tick a time to answer. The
// overdue but disabled task is passed over, and the stamp that cannot be read is neither run nor
// replaced. The past "at" time and the four-field cron expression yield no next run, so their NULL
// stays, and neither ends the tick.
TEST_F(Loop, WhatATickLeavesAlone) {
  // Newest first: the ids are inserted in this order.
  insert({.id = "not yet", .next_run = "2026-03-02T09:00:00.251+00:00"});
  insert({.id = "disabled", .enabled = false, .next_run = "2026-03-01T00:00:00+00:00"});
  insert({.id = "unreadable stamp", .next_run = "2026-03-02 09:00"});
  insert({.id = "past at",
          .schedule = R"({"kind":"at","at":"2026-03-01T09:00"})",
          .next_run = std::nullopt});
  insert({.id = "bad cron", .schedule = R"({"kind":"cron","expr":"0 9 * *"})"});
  EXPECT_EQ(tick(), at("2026-03-02T09:00:00.251Z"));
  EXPECT_TRUE(fake_.turns().empty());
  EXPECT_EQ(rows("SELECT id, enabled, coalesce(next_run, 'NULL') FROM scheduled_tasks "
                 "ORDER BY rowid"),
            (std::vector<std::string>{
                "not yet|1|2026-03-02T09:00:00.251+00:00", "disabled|0|2026-03-01T00:00:00+00:00",
                "unreadable stamp|1|2026-03-02 09:00", "past at|1|NULL", "bad cron|1|NULL"}));
  // The next tick at the instant runs the first.
  time_.set("2026-03-02T09:00:00.251Z");
  // A task is due when its time equals the clock, not only once it has passed.
  tick();
  ASSERT_EQ(fake_.turns().size(), 1u);
  EXPECT_EQ(task("not yet").last_run, "2026-03-02T09:00:00.251+00:00");
}

TEST_F(Loop, AMissingNextRunIsFilledInAndRunInTheSamePass) {
  // With a last run in January the filled-in time already lies in the past, so the task is due at
  // once. The time checked below is the one written after the run.
  insert({.id = "t", .last_run = "2026-01-01T00:00:00+00:00"});
  tick();
  ASSERT_EQ(fake_.turns().size(), 1u);
  EXPECT_EQ(task("t").next_run, "2026-03-02T09:01:00.250+00:00");
  // A new "every" task with no last run comes due a minute from now.
  insert({.id = "fresh"});
  EXPECT_EQ(tick(), at("2026-03-02T09:01:00.250Z"));
  EXPECT_EQ(task("fresh").next_run, "2026-03-02T09:01:00.250+00:00");
  // Both tasks are now due at 09:01:00.250, so the second tick ran nothing.
  EXPECT_EQ(fake_.turns().size(), 1u);
}

// The order follows insertion and not urgency: "newer" goes first although "older" has been due
// for half an hour longer.
TEST_F(Loop, DueTasksRunOneAfterAnotherNewestFirst) {
  insert({.id = "older", .next_run = "2026-03-02T08:00:00+00:00"});
  insert({.id = "newer", .next_run = "2026-03-02T08:30:00+00:00"});
  std::vector<std::string> seen;
  fake_.behaviour = [&](const AgentTurn& turn) -> std::optional<std::string> {
    // The fake records a turn before it calls behaviour, so the count is already 2 during the
    // second run. It has also released its lock by then, which is why turns() can be called from
    // here.
    if (fake_.turns().size() == 2) {
      // The first run is recorded and released before the second starts.
      seen.push_back(task("newer").last_run.value_or("none"));
      seen.push_back(state_->is_running("newer") ? "newer running" : "newer released");
      seen.push_back(state_->is_running("older") ? "older claimed" : "older free");
    }
    seen.push_back(rows("SELECT task_id FROM chats WHERE id = '" + turn.chat_id + "'")[0]);
    return std::nullopt;
  };
  tick();
  EXPECT_EQ(seen, (std::vector<std::string>{"newer", "2026-03-02T09:00:00.250+00:00",
                                            "newer released", "older claimed", "older"}));
}

TEST_F(Loop, ATaskThatRunNowHoldsIsSkippedSilently) {
  insert({.id = "t", .next_run = "2026-03-02T08:00:00+00:00"});
  // Held in a named variable so that the claim lasts through the tick, as it would during a run
  // started elsewhere.
  auto claim = RunClaim::try_take(*state_, "t");
  db::testing::LogCapture capture({"quenlow::services::scheduler"});
  // The overdue time of a claimed task is left out of the answer. If it were counted, the wait
  // would be 0 ms and the loop would spin until the other run ended.
  EXPECT_EQ(tick(), std::nullopt);
  EXPECT_TRUE(fake_.turns().empty());
  EXPECT_TRUE(capture.lines().empty());
  EXPECT_EQ(task("t").last_run, std::nullopt);
}

// One failure of each kind: the first turn throws, the second returns an error text. Neither may
// leave the tick, or the tasks after it would go without their run.
TEST_F(Loop, AThrowingRunnerStillReleasesTheClaimAndTheTickGoesOn) {
  insert({.id = "older", .next_run = "2026-03-02T08:00:00+00:00"});
  insert({.id = "newer", .delete_after_run = true, .next_run = "2026-03-02T08:00:00+00:00"});
  fake_.behaviour = [&](const AgentTurn&) -> std::optional<std::string> {
    if (fake_.turns().size() == 1) throw std::runtime_error("runner broke");
    return std::string("未登录，请先登录账号");
  };
  db::testing::LogCapture capture({"quenlow::services::scheduler"});
  EXPECT_EQ(tick(), at("2026-03-02T09:01:00.250Z"));
  EXPECT_EQ(fake_.turns().size(), 2u);
  EXPECT_FALSE(state_->is_running("newer"));
  EXPECT_FALSE(state_->is_running("older"));
  // Failed runs are recorded: the one-shot task is gone, the other has moved on.
  EXPECT_FALSE(exists("newer"));
  EXPECT_EQ(task("older").last_run, "2026-03-02T09:00:00.250+00:00");
  // A failed run passes on no chat id, so the row has none, even though a chat was created for the
  // turn.
  EXPECT_EQ(task("older").chat_id, std::nullopt);
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{
                "quenlow::services::scheduler: running scheduled task newer (daily report)",
                "quenlow::services::scheduler: scheduled task newer failed: runner broke",
                "quenlow::services::scheduler: running scheduled task older (daily report)",
                "quenlow::services::scheduler: scheduled task older failed: 未登录，请先登录账号",
            }));
}

// The row disappears between loading and recording. The chat was linked before the turn began and
// stays, still naming the deleted task.
TEST_F(Loop, ATaskDeletedWhileItRunsIsNotRecreated) {
  insert({.id = "t", .next_run = "2026-03-02T08:00:00+00:00"});
  fake_.behaviour = [&](const AgentTurn&) -> std::optional<std::string> {
    exec_sql("DELETE FROM scheduled_tasks WHERE id = 't'");
    return std::nullopt;
  };
  EXPECT_EQ(tick(), std::nullopt);
  EXPECT_EQ(fake_.turns().size(), 1u);
  EXPECT_EQ(count("SELECT count(*) FROM scheduled_tasks"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM chats WHERE task_id = 't'"), 1);
}

// The task was loaded as enabled. Recording must not write that old value back, or it would undo
// the switch made during the run.
TEST_F(Loop, ATaskSwitchedOffWhileItRunsStaysOff) {
  insert({.id = "t", .next_run = "2026-03-02T08:00:00+00:00"});
  fake_.behaviour = [&](const AgentTurn&) -> std::optional<std::string> {
    exec_sql("UPDATE scheduled_tasks SET enabled = 0 WHERE id = 't'");
    return std::nullopt;
  };
  tick();
  EXPECT_FALSE(task("t").enabled);
  EXPECT_EQ(task("t").last_run, "2026-03-02T09:00:00.250+00:00");
}

TEST_F(Loop, FailuresEndTheTick) {
  insert({.id = "older", .next_run = "2026-03-02T08:00:00+00:00"});
  // This task has no next run, so the tick has to write one and meets the trigger. The error
  // leaves the tick before "older" is run, although that task is due.
  insert({.id = "newer"});
  exec_sql(
      "CREATE TRIGGER refuse BEFORE UPDATE OF next_run ON scheduled_tasks "
      "BEGIN SELECT RAISE(ABORT, 'read only'); END");
  // The inner handler checks the message, which EXPECT_THROW cannot do, and rethrows so that the
  // macro still sees the exception's type.
  EXPECT_THROW(
      {
        try {
          tick();
        } catch (const db::Error& error) {
          EXPECT_STREQ(error.what(), "error returned from database: read only");
          throw;
        }
      },
      db::Error);
  EXPECT_TRUE(fake_.turns().empty());
  // Without the table even reading the tasks fails, and that error leaves the tick too.
  exec_sql("DROP TABLE scheduled_tasks");
  EXPECT_THROW(tick(), db::Error);
}

TEST_F(Loop, NoTaskIsTakenOnceTheLoopIsStopping) {
  insert({.id = "t", .next_run = "2026-03-02T08:00:00+00:00"});
  stop_.cancel();
  tick();
  EXPECT_TRUE(fake_.turns().empty());
}

// The 30 s limit also applies when no run is known, and an overdue run gives zero, never a
// negative wait. Fractions round up: cutting 1.5 ms down to 1 ms would wake the loop before the
// task is due.
TEST(WaitBeforeNextPass, UntilTheEarliestRunAtMostThirtySeconds) {
  struct Case {
    const char* name;
    std::optional<TimePoint> next_due;
    std::chrono::milliseconds wait;
  };
  const TimePoint now = at("2026-03-02T09:00:00Z");
  const std::vector<Case> cases = {
      {"nothing known", std::nullopt, 30s},
      {"in five seconds", now + 5s, 5s},
      {"a fraction rounds up", now + std::chrono::microseconds(1500), 2ms},
      {"exactly thirty seconds", now + 30s, 30s},
      {"in an hour", now + 1h, 30s},
      {"now", now, 0ms},
      {"overdue", now - 1h, 0ms},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wait_before_next_pass(c.next_due, now), c.wait) << c.name;
  }
}

// The loop on a thread of its own, driven by the clock and the change signal; each pass reports
// the sleep that follows it.
class RunningLoop : public Loop {
 protected:
  // The callback runs on the loop's thread, hence the lock. Rows that the first pass should see
  // must be inserted before this call.
  void start() {
    thread_ = std::thread([this] {
      loop_.run(stop_, [this](std::chrono::milliseconds wait) {
        std::lock_guard lock(mutex_);
        waits_.push_back(wait);
        passed_.notify_all();
      });
    });
  }
  // The sleep after the next pass not yet taken; the wait limit without one fails the test.
  std::optional<std::chrono::milliseconds> next_pass() {
    // Waits are queued, so a pass that ended before the test asked is not lost, and passes are
    // taken in the order they happened.
    std::unique_lock lock(mutex_);
    if (!passed_.wait_for(lock, kWaitLimit, [this] { return !waits_.empty(); }))
      return std::nullopt;
    const auto wait = waits_.front();
    waits_.pop_front();
    return wait;
  }
  // The thread uses members of this class and of its bases, so it has to end before any of them is
  // destroyed. Destroying a std::thread that is still joinable would also terminate the program.
  // joinable() is false when the loop was never started or the test has already joined it.
  ~RunningLoop() override {
    stop_.cancel();
    if (thread_.joinable()) thread_.join();
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable passed_;
  std::deque<std::chrono::milliseconds> waits_;
};

TEST_F(RunningLoop, SleepsUntilTheNextRunAndWakesOnAChange) {
  insert({.id = "t", .next_run = "2026-03-02T09:00:10.250+00:00"});
  start();
  EXPECT_EQ(next_pass(), 10s);
  EXPECT_TRUE(fake_.turns().empty());

  // The clock is set before the signal because setting it wakes nobody, and a loop woken too early
  // would find nothing due.
  time_.set("2026-03-02T09:00:10.250Z");
  state_->notify_changed();
  // The next run is a minute away, so the wait is cut to 30 s.
  EXPECT_EQ(next_pass(), 30s);
  ASSERT_TRUE(fake_.wait_for_turns(1));
  EXPECT_EQ(task("t").next_run, "2026-03-02T09:01:10.250+00:00");
}

TEST_F(RunningLoop, AChangeDuringAPassStartsTheNextAtOnce) {
  insert({.id = "first", .next_run = "2026-03-02T08:00:00+00:00"});
  fake_.behaviour = [&](const AgentTurn&) -> std::optional<std::string> {
    if (fake_.turns().size() == 1) {
      insert({.id = "second", .next_run = "2026-03-02T08:00:00+00:00"});
      // The signal comes from the loop's own thread in the middle of a pass, when nothing is
      // sleeping on it. It has to be remembered until the pass ends; if it were lost, "second"
      // would wait out the 30 s sleep.
      state_->notify_changed();
    }
    return std::nullopt;
  };
  start();
  EXPECT_EQ(next_pass(), 30s);
  ASSERT_TRUE(fake_.wait_for_turns(2));
  EXPECT_EQ(next_pass(), 30s);
  EXPECT_EQ(task("second").last_run, "2026-03-02T09:00:00.250+00:00");
}

TEST_F(RunningLoop, AFailedPassIsLoggedAndTheLoopGoesOn) {
  insert({.id = "due", .next_run = "2026-03-02T08:00:00+00:00"});
  // Its missing next run makes the pass fail at the trigger, which also keeps "due" from running.
  insert({.id = "unfilled"});
  exec_sql(
      "CREATE TRIGGER refuse BEFORE UPDATE OF next_run ON scheduled_tasks "
      "BEGIN SELECT RAISE(ABORT, 'read only'); END");
  db::testing::LogCapture capture({"quenlow::services::scheduler"});
  start();
  // After a failed pass the loop sleeps the full 30 s instead of trying again at once.
  EXPECT_EQ(next_pass(), 30s);
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{
                "quenlow::services::scheduler: Scheduler loop started",
                "quenlow::services::scheduler: scheduler tick failed: error returned from "
                "database: read only",
            }));
  // The trigger has to go before the signal, or the woken pass could fail in the same way.
  exec_sql("DROP TRIGGER refuse");
  state_->notify_changed();
  EXPECT_EQ(next_pass(), 30s);
  // Only "due" has run: "unfilled" has just received a time one minute ahead.
  ASSERT_EQ(fake_.turns().size(), 1u);
  EXPECT_EQ(task("due").chat_id, fake_.turns()[0].chat_id);
}

TEST_F(RunningLoop, StoppingEndsTheSleep) {
  start();
  EXPECT_EQ(next_pass(), 30s);
  // Cancelling must end the sleep by itself, as no change is signalled here. The join returns only
  // once run() has.
  stop_.cancel();
  thread_.join();
}

}  // namespace
}  // namespace quenlow::services::scheduler
