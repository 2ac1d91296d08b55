// The pool's one write path: writers of this process queue for it instead of failing with
// "database is locked", and nothing holds it longer than its write transaction.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "db/decode.h"
#include "db/pool.h"
#include "support/wait_limit.h"
#include "test_support.h"

namespace quenlow::db {
namespace {

using namespace std::chrono_literals;
using testing::scalar;
using testing::TempDir;

// SQLite's own busy handler would give up after 1 ms, so any writer that reached SQLite's
// write lock while another held it would fail.
PoolOptions impatient_sqlite() {
  PoolOptions options;
  options.busy_timeout = 1ms;
  return options;
}

// The lease used for CREATE TABLE is a temporary that ends with its statement, so the pool is
// returned with no connection in use. The primary key is what upsert's ON CONFLICT relies on, and
// NOT NULL is what makes the failing statement in the last test fail.
Pool pool_with_table(const TempDir& dir, const PoolOptions& options) {
  Pool pool = Pool::open(dir.path() / "quenlow.db", options);
  pool.acquire()->execute("CREATE TABLE kv (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
  return pool;
}

// Callers pass either the pool or a connection they hold. With a held connection the write becomes
// part of the transaction open on it, while a write through the pool is separate from that
// transaction.
void upsert(ConnectionRef db, const std::string& key, const std::string& value) {
  db->prepare(
        "INSERT INTO kv (key, value) VALUES ($1, $2) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
      .bind("$1", key)
      .bind("$2", value)
      .run();
}

// Only Error is turned into text; another exception type passes through to the caller.
std::string error_text(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.what();
  }
  return "<no error>";
}

TEST(WritePathTest, ConcurrentWritersAllSucceedAndEveryValueReadsBack) {
  TempDir dir;
  const Pool pool = pool_with_table(dir, impatient_sqlite());
  constexpr int kThreads = 16;
  constexpr int kEach = 100;
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop changes it while the threads run.
    // The rest is captured by reference and outlives them, as they are joined before the test
    // ends.
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        try {
          const std::string key = std::to_string(t) + ":" + std::to_string(i);
          // Of each thread's 100 keys, the 10 with i = 0, 10, up to 90 are written in a
          // transaction. The second upsert there must replace "first". The lease is declared first
          // so that the transaction ends before its connection goes back.
          if (i % 10 == 0) {
            // Explicit transactions queue on the same path as single statements.
            const Lease lease = pool.acquire();
            Transaction transaction(*lease);
            upsert(*lease, key, "first");
            upsert(*lease, key, "v" + key);
            transaction.commit();
          } else {
            upsert(pool, key, "v" + key);
          }
        } catch (const Error&) {
          // An exception leaving a thread would end the whole process, so failures are counted and
          // checked after the joins.
          ++failures;
        }
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(failures.load(), 0);
  const Lease lease = pool.acquire();
  EXPECT_EQ(scalar(*lease, "SELECT COUNT(*) FROM kv"), kThreads * kEach);
  // Key "3:7" must hold "v3:7". This counts rows that differ, including any still at "first", and
  // the count above expects 16 * 100 = 1600 rows.
  EXPECT_EQ(scalar(*lease, "SELECT COUNT(*) FROM kv WHERE value <> 'v' || key"), 0);
}

TEST(WritePathTest, ReadsDoNotWaitForAnOpenWriteTransaction) {
  TempDir dir;
  const Pool pool = pool_with_table(dir, {});
  upsert(pool, "a", "1");
  const Lease writer = pool.acquire();
  Transaction transaction(*writer);
  upsert(*writer, "a", "2");
  auto read = std::async(std::launch::async, [&] {
    const Lease reader = pool.acquire();
    return reader->prepare("SELECT value FROM kv WHERE key = 'a'").fetch_one([](const Row& row) {
      return get_at<std::string>(row, 0);
    });
  });
  ASSERT_EQ(read.wait_for(kWaitLimit), std::future_status::ready);
  // The reader sees the last committed value. The "2" is still inside the open transaction of
  // another connection.
  EXPECT_EQ(read.get(), "1");
}

TEST(WritePathTest, AWriterWaitsForTheOpenTransactionThenGoesOn) {
  TempDir dir;
  const Pool pool = pool_with_table(dir, impatient_sqlite());
  auto writer = std::make_unique<Lease>(pool.acquire());
  auto transaction = std::make_unique<Transaction>(**writer);
  upsert(**writer, "a", "held");
  auto waiting = std::async(std::launch::async, [&] { upsert(pool, "b", "after"); });
  // After 100 ms the second writer is still waiting. Had it reached SQLite's lock, it would have
  // failed after about 1 ms and the future would be ready.
  EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
  transaction->commit();
  ASSERT_EQ(waiting.wait_for(kWaitLimit), std::future_status::ready);
  // get rethrows an Error from the waiting write, so being finished is not mistaken for having
  // succeeded.
  waiting.get();
  EXPECT_EQ(scalar(*pool.acquire(), "SELECT COUNT(*) FROM kv"), 2);
}

TEST(WritePathTest, AWriteThatWaitsTooLongIsRefusedAsLocked) {
  TempDir dir;
  PoolOptions options;
  options.write_timeout = 100ms;
  const Pool pool = pool_with_table(dir, options);
  const Lease writer = pool.acquire();
  Transaction transaction(*writer);
  // The transaction stays open until after the result is read, so the writer on the other thread
  // can only run into its 100 ms limit.
  auto refused =
      std::async(std::launch::async, [&] { return error_text([&] { upsert(pool, "b", "x"); }); });
  EXPECT_EQ(refused.get(), "error returned from database: database is locked");
}

TEST(WritePathTest, ASecondConnectionOfTheWritingThreadIsRefusedAtOnce) {
  TempDir dir;
  PoolOptions options;
  // An hour makes the two outcomes easy to tell apart: a refusal that waited for the time-out
  // could not pass the elapsed-time check.
  options.write_timeout = 1h;
  const Pool pool = pool_with_table(dir, options);
  const Lease writer = pool.acquire();
  Transaction transaction(*writer);
  auto started = std::chrono::steady_clock::now();
  // The write goes through the pool and so uses a connection other than the one held. Waiting
  // could not help, because the transaction it would wait for belongs to this same thread.
  EXPECT_EQ(error_text([&] { upsert(pool, "b", "x"); }),
            "error returned from database: database is locked (this thread is already writing "
            "on another connection)");
  // Refused at once, not after the hour of the write time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, kWaitLimit);
}

TEST(WritePathTest, EveryWayAWriteEndsHandsThePathOn) {
  TempDir dir;
  PoolOptions options = impatient_sqlite();
  // Bounds the wait, so a case that kept the path shows up as an error after two seconds.
  options.write_timeout = 2s;
  const Pool pool = pool_with_table(dir, options);
  struct Case {
    const char* name;
    std::function<void()> write;
  };
  const std::vector<Case> cases = {
      {"a statement run to its end", [&] { upsert(pool, "a", "1"); }},
      {"a failing statement",
       [&] {
         // The insert gives no value for the NOT NULL column and so fails. error_text swallows the
         // error, because only the state left behind matters here.
         error_text([&] { pool.acquire()->prepare("INSERT INTO kv (key) VALUES ('x')").run(); });
       }},
      {"a statement dropped before its end",
       [&] {
         const Lease lease = pool.acquire();
         // RETURNING makes the insert yield a row. Stepping once and then leaving the scope drops
         // the statement before it has reported its end, and it is dropped before the lease.
         auto statement = lease->prepare("INSERT INTO kv VALUES ('r', 'r') RETURNING key");
         ASSERT_NE(statement.next(), nullptr);
       }},
      {"a committed transaction",
       [&] {
         const Lease lease = pool.acquire();
         Transaction transaction(*lease);
         upsert(*lease, "t", "1");
         transaction.commit();
       }},
      {"a transaction dropped unfinished",
       [&] {
         const Lease lease = pool.acquire();
         Transaction transaction(*lease);
         upsert(*lease, "u", "1");
       }},
      {"BEGIN and COMMIT as prepared statements",
       [&] {
         const Lease lease = pool.acquire();
         // In SQLite a plain BEGIN takes no write lock until the first write, so this covers a
         // transaction that starts without asking for it.
         lease->prepare("BEGIN").run();
         upsert(*lease, "p", "1");
         lease->prepare("COMMIT").run();
       }},
      {"a lease dropped inside its transaction",
       [&] {
         const Lease lease = pool.acquire();
         // No Transaction object is involved, so nothing but the return of the lease can end what
         // BEGIN IMMEDIATE started.
         lease->execute("BEGIN IMMEDIATE");
         upsert(*lease, "l", "1");
       }},
  };
  for (const auto& c : cases) {
    c.write();
    // Another thread would wait out the write time-out if the path were still taken.
    auto next = std::async(std::launch::async,
                           [&] { return error_text([&] { upsert(pool, "next", c.name); }); });
    EXPECT_EQ(next.get(), "<no error>") << c.name;
  }
}

}  // namespace
}  // namespace quenlow::db
