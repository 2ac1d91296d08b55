/*
 * Exercises the connection pool and the leases, statements and transactions built on it, against
 * real SQLite files in temporary folders. A lease gives its connection back when it is destroyed,
 * so the tests use blocks, containers and temporaries to choose that moment. The pool tests cover
 * the connection limit, waiting, connection settings and literal file names; the later ones work
 * on a single leased connection and check rollback, binding and error texts.
 */
#include "db/pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "db/decode.h"
#include "test_support.h"

namespace quenlow::db {
namespace {

using namespace std::chrono_literals;
using testing::rows_of;
using testing::scalar;
using testing::TempDir;

// Shortens the wait for a connection so that the test of an exhausted pool ends soon; the limit of
// five stays at its default.
PoolOptions quick_options() {
  PoolOptions options;
  options.acquire_timeout = 200ms;
  return options;
}

TEST(PoolTest, OpensTheFirstConnectionAtOnceAndCreatesTheFile) {
  TempDir dir;
  const auto file = dir.path() / "quenlow.db";
  const Pool pool = Pool::open(file);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(pool.open_connections(), 1u);
  EXPECT_EQ(pool.max_connections(), 5u);
}

TEST(PoolTest, HoldsAtMostFiveConnectionsAndTimesOutBeyond) {
  TempDir dir;
  const Pool pool = Pool::open(dir.path() / "quenlow.db", quick_options());
  std::vector<Lease> leases;
  // The vector keeps the leases alive, so each call has to open another connection.
  for (int i = 0; i < 5; ++i) leases.push_back(pool.acquire());
  EXPECT_EQ(pool.open_connections(), 5u);
  try {
    pool.acquire();
    FAIL() << "expected a time-out";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), Error::Kind::kPoolTimedOut);
    EXPECT_STREQ(e.what(), "pool timed out while waiting for an open connection");
  }
  // One lease goes back, and the next acquire succeeds with the count still at five.
  leases.pop_back();
  const Lease again = pool.acquire();
  EXPECT_EQ(pool.open_connections(), 5u);
}

TEST(PoolTest, AWaitingAcquireTakesTheConnectionAnotherTaskHandsBack) {
  TempDir dir;
  PoolOptions options;
  options.max_connections = 1;
  const Pool pool = Pool::open(dir.path() / "quenlow.db", options);
  // Held through a pointer so that the lease can be ended at a chosen point, before the pool goes.
  auto held = std::make_unique<Lease>(pool.acquire());
  auto waiter = std::async(std::launch::async, [&] {
    const Lease lease = pool.acquire();
    return scalar(*lease, "SELECT 42");
  });
  // A time-out here shows that the waiter is blocked on the single connection. The lease must end
  // before the result is fetched, or the waiter could not get on.
  EXPECT_EQ(waiter.wait_for(100ms), std::future_status::timeout);
  held.reset();
  EXPECT_EQ(waiter.get(), 42);
}

TEST(PoolTest, EveryConnectionHasWalForeignKeysAndABusyTimeout) {
  TempDir dir;
  const Pool pool = Pool::open(dir.path() / "quenlow.db");
  std::vector<Lease> leases;
  // Holding five leases at once ensures five different connections; taken one after another, they
  // could all be the same one. Foreign keys and the busy timeout are settings of a connection, not
  // of the file.
  for (int i = 0; i < 5; ++i) leases.push_back(pool.acquire());
  for (auto& lease : leases) {
    EXPECT_EQ(rows_of(*lease, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    EXPECT_EQ(scalar(*lease, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(scalar(*lease, "PRAGMA busy_timeout"), 5000);
  }
}

TEST(PoolTest, OpensPathsWithUriCharactersLiterally) {
  TempDir dir;
  // Read as a URI, this name would hold a query, a fragment and an escaped space.
  const auto folder = dir.path() / "a?mode=ro#frag%20x";
  std::filesystem::create_directories(folder);
  const auto file = folder / "quenlow.db";
  {
    const Pool pool = Pool::open(file);
    pool.acquire()->execute("CREATE TABLE t (x)");
  }
  EXPECT_TRUE(std::filesystem::exists(file));
  // A name cut at the question mark would leave a second entry beside the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(PoolTest, RelativeFileNamesThatLookLikeUrisAreFiles) {
  TempDir dir;
  // The working directory belongs to the whole process, so it is put back before the check.
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  {
    // As a URI this would name a database in memory, and no file would appear.
    const Pool pool = Pool::open("file:x.db?mode=memory");
    pool.acquire()->execute("CREATE TABLE t (x)");
  }
  std::filesystem::current_path(old);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "file:x.db?mode=memory"));
}

TEST(PoolTest, ALeaseNeverHandsOnAnOpenTransaction) {
  TempDir dir;
  PoolOptions options;
  // With one connection, the next lease must get the very one that was left inside a transaction.
  options.max_connections = 1;
  const Pool pool = Pool::open(dir.path() / "quenlow.db", options);
  pool.acquire()->execute("CREATE TABLE t (x)");
  {
    const Lease lease = pool.acquire();
    lease->execute("BEGIN");
    lease->execute("INSERT INTO t VALUES (1)");
  }
  const Lease next = pool.acquire();
  EXPECT_FALSE(next->in_transaction());
  EXPECT_EQ(scalar(*next, "SELECT COUNT(*) FROM t"), 0);
}

TEST(TransactionTest, CommitsOrRollsBackWhenDropped) {
  TempDir dir;
  const Pool pool = Pool::open(dir.path() / "quenlow.db");
  const Lease lease = pool.acquire();
  lease->execute("CREATE TABLE t (x)");
  {
    Transaction transaction(*lease);
    lease->execute("INSERT INTO t VALUES (1)");
  }
  EXPECT_EQ(scalar(*lease, "SELECT COUNT(*) FROM t"), 0);
  {
    Transaction transaction(*lease);
    lease->execute("INSERT INTO t VALUES (2)");
    transaction.commit();
  }
  EXPECT_EQ(scalar(*lease, "SELECT COUNT(*) FROM t"), 1);
}

TEST(StatementTest, BindsByNameAndReusesThePreparedStatement) {
  TempDir dir;
  const Pool pool = Pool::open(dir.path() / "quenlow.db");
  const Lease lease = pool.acquire();
  const auto select = [&](std::int64_t a, std::string_view b) {
    return lease->prepare("SELECT $2 || ':' || $1 || ':' || $2")
        .bind("$1", a)
        .bind("$2", b)
        .fetch_one([](const Row& row) { return get_at<std::string>(row, 0); });
  };
  // The first parameter pair must not linger in the reused statement. The empty text in the second
  // call is bound as text: a NULL would turn the whole concatenation into NULL.
  EXPECT_EQ(select(1, "x"), "x:1:x");
  EXPECT_EQ(select(2, ""), ":2:");
  // A statement in use is not handed out twice.
  auto outer = lease->prepare("SELECT 1 UNION ALL SELECT 2");
  ASSERT_NE(outer.next(), nullptr);
  // The outer statement stands on its first row. Were the inner one the same statement, the two
  // would share a position and could not both reach the row 2.
  auto inner = lease->prepare("SELECT 1 UNION ALL SELECT 2");
  ASSERT_NE(inner.next(), nullptr);
  EXPECT_EQ(get_at<std::int64_t>(*outer.next(), 0), 2);
  EXPECT_EQ(get_at<std::int64_t>(*inner.next(), 0), 2);
}

TEST(StatementTest, FailuresCarrySqlitesText) {
  TempDir dir;
  const Pool pool = Pool::open(dir.path() / "quenlow.db");
  const Lease lease = pool.acquire();
  struct Case {
    const char* sql;
    const char* error;
  };
  for (const auto& [sql, error] : std::vector<Case>{
           {"SELEC 1", "error returned from database: near \"SELEC\": syntax error"},
           {"SELECT * FROM nowhere", "error returned from database: no such table: nowhere"},
       }) {
    // Preparing and running are both inside the block, so the failure may come from either step.
    try {
      lease->prepare(sql).run();
      ADD_FAILURE() << sql;
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), Error::Kind::kDatabase);
      EXPECT_STREQ(e.what(), error);
    }
  }
  // The statement has no parameter of that name, and binding it is an error rather than ignored.
  EXPECT_THROW(lease->prepare("SELECT $1").bind("$2", 1), Error);
}

}  // namespace
}  // namespace quenlow::db
