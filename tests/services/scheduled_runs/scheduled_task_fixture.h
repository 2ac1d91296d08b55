// A real database with scheduled tasks in it, a clock the test moves and a fake agent-turn
// runner, for the tests of runs and of the loop.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "db/init/init_db.h"
#include "db/test_support.h"
#include "services/scheduled_runs/fake_turn_runner.h"
#include "services/scheduled_runs/scheduled_run.h"
#include "services/scheduler/task_store.h"

namespace quenlow::services::scheduler::testing {

// The columns a test sets; the others keep their table defaults.
struct TaskRow {
  std::string id{};
  std::string name = "daily report";
  std::string schedule = R"({"kind":"every","everyMs":60000})";
  std::string payload = R"({"kind":"agentTurn","message":"msg"})";
  bool enabled = true;
  bool delete_after_run = false;
  std::optional<std::string> chat_id{};
  std::optional<std::string> last_run{};
  std::optional<std::string> next_run{};
};

class ScheduledTaskFixture : public ::testing::Test {
 protected:
  ScheduledTaskFixture() : pool_(db::init::init_db(dir_.path())), runner_(fake_.runner()) {}

  void insert(const TaskRow& row) {
    db::ConnectionRef db(pool_);
    db->prepare(
          "INSERT INTO scheduled_tasks (id, name, schedule, payload, enabled, delete_after_run, "
          "chat_id, last_run, next_run) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)")
        .bind("$1", row.id)
        .bind("$2", row.name)
        .bind("$3", row.schedule)
        .bind("$4", row.payload)
        .bind("$5", row.enabled)
        .bind("$6", row.delete_after_run)
        .bind("$7", row.chat_id)
        .bind("$8", row.last_run)
        .bind("$9", row.next_run)
        .run();
  }

  // The row as the scheduler reads it; fails the test when there is none.
  db::ScheduledTask task(const std::string& id) { return get_scheduled_task(pool_, id); }

  bool exists(const std::string& id) {
    db::ConnectionRef db(pool_);
    return db->prepare("SELECT 1 FROM scheduled_tasks WHERE id = $1")
        .bind("$1", id)
        .fetch_optional([](const db::Row&) { return true; })
        .has_value();
  }

  std::int64_t count(std::string_view sql) {
    db::ConnectionRef db(pool_);
    return db::testing::scalar(*db, sql);
  }

  std::vector<std::string> rows(std::string_view sql) {
    db::ConnectionRef db(pool_);
    return db::testing::rows_of(*db, sql);
  }

  void exec_sql(std::string_view sql) {
    db::ConnectionRef db(pool_);
    db->execute(sql);
  }

  RunContext context() { return RunContext{pool_, *runner_, time_}; }

  db::testing::TempDir dir_;
  db::Pool pool_;
  ManualTime time_{"2026-03-02T09:00:00.250Z"};
  FakeTurnRunner fake_;
  std::shared_ptr<AgentTurnRunner> runner_;
};

}  // namespace quenlow::services::scheduler::testing
