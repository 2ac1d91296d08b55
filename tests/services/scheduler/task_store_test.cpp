/*
 * Stores tasks in a fresh database per test and reads them back, checking their order, the
 * handling of stored JSON text, the next run computed from a loaded task, and the error for an
 * unknown id.
 */
#include "services/scheduler/task_store.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db/init/init_db.h"
#include "db/test_support.h"
#include "services/scheduler/next_run.h"
#include "support/time/rfc3339.h"

namespace quenlow::services::scheduler {
namespace {

class TaskStore : public ::testing::Test {
 protected:
  TaskStore() : pool_(db::init::init_db(dir_.path())) {}

  void insert(const std::string& id, const std::string& schedule, const std::string& payload) {
    db::ConnectionRef db(pool_);
    db->prepare(
          "INSERT INTO scheduled_tasks (id, name, schedule, payload, last_run) "
          "VALUES ($1, $2, $3, $4, $5)")
        .bind("$1", id)
        .bind("$2", "task " + id)
        .bind("$3", schedule)
        .bind("$4", payload)
        .bind("$5", "2026-03-01T09:00:00.250+00:00")
        .run();
  }

  // Must stay declared before pool_, whose initializer uses its path; reverse destruction order
  // also ends the pool before the directory.
  db::testing::TempDir dir_;
  db::Pool pool_;
};

TEST_F(TaskStore, EmptyTableGivesNoTasks) {
  EXPECT_TRUE(load_scheduled_tasks(pool_).empty());
}

TEST_F(TaskStore, NewestFirstWithUnparsableDocumentsAsNull) {
  insert("a", R"({"kind":"every","everyMs":60000})", R"({"kind":"agentTurn","message":"m"})");
  insert("b", "{}", "not json");
  const auto tasks = load_scheduled_tasks(pool_);
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0].id, "b");
  EXPECT_TRUE(tasks[0].payload.is_null());
  EXPECT_EQ(tasks[1].id, "a");
  EXPECT_EQ(tasks[1].payload["message"], "m");

  const FixedTime machine(*timefmt::parse_rfc3339("2026-03-05T00:00:00Z"), ZoneRules::fixed(0));
  // The last run at 09:00:00.250 plus 60000 ms gives 09:01:00.250, milliseconds kept; the result
  // stays in the past although the machine clock is days later.
  EXPECT_EQ(next_run_for_task(tasks[1], machine), "2026-03-01T09:01:00.250+00:00");
  EXPECT_EQ(next_run_for_task(tasks[0], machine), std::nullopt);  // "{}" has no kind
}

TEST_F(TaskStore, GetByIdOrTheUnknownText) {
  insert("a", "{}", "{}");
  EXPECT_EQ(get_scheduled_task(pool_, "a").name, "task a");
  try {
    get_scheduled_task(pool_, "missing");
    // Reached only if nothing was thrown; FAIL records the failure and returns from the test.
    FAIL();
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "定时任务不存在");
  }
}

}  // namespace
}  // namespace quenlow::services::scheduler
