/*
 * Checks the stored permission answers against a real database in a temporary folder. Answers go
 * in through record_tool_permission and are judged by has_always_allow, which is true once the
 * same chat and tool have an answer that both allows and is marked as always. One test reads the
 * table directly to see the rows themselves, and another runs both calls on a database without the
 * table.
 */
#include "services/permission/permission_store.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "db/error.h"
#include "db/init/init_db.h"
#include "db/pool.h"
#include "db/test_support.h"

namespace quenlow::services::permission {
namespace {

class PermissionStoreTest : public ::testing::Test {
 protected:
  // The application's own database, or (`with_schema` false) a bare file without its tables.
  db::Pool open_pool(bool with_schema) {
    if (with_schema) return db::init::init_db(dir_.path());
    return db::Pool::open(dir_.path() / "bare.db");
  }

  db::testing::TempDir dir_;
};

TEST_F(PermissionStoreTest, OnlyAnAllowWithAlwaysAllowCounts) {
  struct Case {
    std::string decision;
    bool always_allow;
    bool expected;
  };
  const std::vector<Case> cases = {{"allow", true, true},
                                   {"allow", false, false},
                                   {"deny", true, false},
                                   {"deny", false, false}};
  for (const auto& c : cases) {
    db::Pool pool = open_pool(true);
    // The folder lasts for the whole test, so each turn opens the same database again. Without the
    // DELETE, the allow/true row of the first case would still answer true in the second.
    pool.acquire()->execute("DELETE FROM tool_permissions");
    record_tool_permission(pool, "chat-1", "Bash", c.decision, c.always_allow);
    EXPECT_EQ(has_always_allow(pool, "chat-1", "Bash"), c.expected) << c.decision;
    // Chat and tool must match exactly: a grant for one chat does not reach another, and neither
    // letter case nor a trailing space is forgiven.
    EXPECT_FALSE(has_always_allow(pool, "chat-2", "Bash"));
    EXPECT_FALSE(has_always_allow(pool, "chat-1", "bash"));
    EXPECT_FALSE(has_always_allow(pool, "chat-1", "Bash "));
  }
}

TEST_F(PermissionStoreTest, EveryAnswerIsANewRow) {
  db::Pool pool = open_pool(true);
  record_tool_permission(pool, "chat-1", "Bash", "deny", false);
  record_tool_permission(pool, "chat-1", "Bash", "deny", false);
  record_tool_permission(pool, "chat-1", "Bash", "allow", true);
  EXPECT_TRUE(has_always_allow(pool, "chat-1", "Bash"));

  auto lease = pool.acquire();
  // Ordering by rowid gives the rows as they were inserted, so the two equal denies must show up
  // separately before the allow that overrides them.
  auto statement = lease->prepare(
      "SELECT id, decision, always_allow, created_at FROM tool_permissions ORDER BY rowid");
  std::set<std::string> ids;
  std::vector<std::string> rows;
  while (const db::Row* row = statement.next()) {
    ids.emplace(row->bytes(0));
    rows.push_back(std::string(row->bytes(1)) + ":" + std::to_string(row->integer(2)));
    EXPECT_EQ(row->bytes(0).size(), 36u);
    EXPECT_EQ(row->bytes(3).size(), 19u);  // "YYYY-MM-DD HH:MM:SS"
  }
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(rows, (std::vector<std::string>{"deny:0", "deny:0", "allow:1"}));
}

// has_always_allow turns a failed query into false, so its caller cannot tell it from a missing
// grant, while record_tool_permission throws and the caller learns that nothing was stored.
TEST_F(PermissionStoreTest, FailuresAnswerFalseOrPassTheErrorOn) {
  db::Pool pool = open_pool(false);
  EXPECT_FALSE(has_always_allow(pool, "chat-1", "Bash"));
  try {
    record_tool_permission(pool, "chat-1", "Bash", "allow", true);
    ADD_FAILURE() << "no error without the table";
  } catch (const db::Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "error returned from database: no such table: tool_permissions");
  }
}

}  // namespace
}  // namespace quenlow::services::permission
