// A database file of the smaller pages earlier versions made, opened by the current start.
#include "db/init/page_size.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "db/init/init_db.h"
#include "db/queries.h"
#include "test_support.h"

namespace quenlow::db::init {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::run_sqlite3;

// 1 024 floats of 4 bytes make 4 096. The generator comes by reference, so each call goes on from
// the state the last one left and rows get different bytes.
std::vector<std::uint8_t> random_vector_bytes(std::mt19937& random) {
  std::vector<std::uint8_t> bytes(4096);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// A current database holding chats, messages and index rows whose vectors of 1 024 floats
// overflow a page of 4 096 bytes, then rewritten with such pages by the sqlite3 shell, as
// earlier versions stored it.
fs::path old_layout_store(const fs::path& dir) {
  std::mt19937 random(7);
  {
    // The pool has its own block so that its connections close before the shell runs, since
    // leaving WAL mode needs the file to itself.
    const Pool pool = init_db(dir);
    pool.acquire()->execute(
        "INSERT INTO chats (id, title) VALUES ('c1', '第一个对话'), ('c2', 'b')");
    // The chunks spread over seven paths, f0 to f6. Deleting f3 drops those with i = 3, 10, 17,
    // 24, 31 and 38, so 34 of 40 remain.
    for (int i = 0; i < 40; ++i) {
      queries::insert_semantic_chunk(pool, "/ws/f" + std::to_string(i % 7) + ".txt", i,
                                     std::string(static_cast<std::size_t>(i) * 90, 'x') + "文本",
                                     random_vector_bytes(random), "1700000000");
    }
    queries::delete_semantic_chunks(pool, "/ws/f3.txt");
  }
  const fs::path file = dir / "quenlow.db";
  // SQLite does not change the page size of a file in WAL mode, so the journal goes to DELETE
  // first. The new size takes effect when VACUUM rebuilds the file, and WAL comes back last.
  run_sqlite3(file,
              "PRAGMA journal_mode=DELETE; PRAGMA page_size=4096; VACUUM; "
              "PRAGMA journal_mode=WAL;");
  EXPECT_EQ(run_sqlite3(file, "PRAGMA page_size; PRAGMA journal_mode"), "4096\nwal\n");
  return file;
}

TEST(PageSizeTest, AStoreOfSmallerPagesMovesToLargerOnesWithEveryRowKept) {
  testing::TempDir temp;
  const fs::path file = old_layout_store(temp.path());
  // The last run of the earlier version committed a row and ended before a checkpoint.
  sqlite3* earlier = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &earlier), SQLITE_OK);
  // The last connection to close normally checkpoints the WAL and deletes it. With this switch the
  // row stays in the WAL file alone.
  sqlite3_db_config(earlier, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  ASSERT_EQ(sqlite3_exec(earlier,
                         "INSERT INTO semantic_index (file_path, chunk_index, content, vector, "
                         "mtime) VALUES ('/ws/wal.txt', 0, 'only in the WAL', randomblob(4096), "
                         "'1')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Dump while this connection is still open. After its close the shell would be the last
  // connection, and its own exit would checkpoint the WAL the test depends on.
  const std::string before = run_sqlite3(file, ".dump");
  sqlite3_close(earlier);
  ASSERT_GT(fs::file_size(temp.path() / "quenlow.db-wal"), 0U);
  ASSERT_NE(before.find("only in the WAL"), std::string::npos);

  LogCapture log({"quenlow::db::init"});
  const Pool pool = init_db(temp.path());
  EXPECT_EQ(run_sqlite3(file, "PRAGMA page_size; PRAGMA journal_mode; PRAGMA integrity_check"),
            "16384\nwal\nok\n");
  // The dump taken before the move includes the row from the WAL, so equality shows that it was
  // carried over too.
  EXPECT_EQ(run_sqlite3(file, ".dump"), before);
  const std::vector<std::string> lines = log.lines();
  ASSERT_GE(lines.size(), 3U);
  EXPECT_EQ(lines[1], "quenlow::db::init: Moving the database from pages of 4096 to 16384 bytes");
  EXPECT_EQ(lines[2], "quenlow::db::init: Database pages are 16384 bytes");
  // Moved once: the next start finds nothing to do.
  LogCapture next({"quenlow::db::init"});
  init_db(temp.path());
  // The second start logs two lines fewer, matching the two messages about the move checked above.
  EXPECT_EQ(next.lines().size(), lines.size() - 2);
}

TEST(PageSizeTest, AStoreAnotherConnectionHoldsOpenKeepsItsPagesAndStarts) {
  testing::TempDir temp;
  const fs::path file = old_layout_store(temp.path());
  const std::string before = run_sqlite3(file, ".dump");
  auto other = testing::open_connection(file);
  // The read makes the connection join the WAL. From then on it keeps a shared lock on the file
  // until it closes, which stops others from leaving WAL mode.
  EXPECT_EQ(testing::scalar(*other, "SELECT COUNT(*) FROM chats"), 2);

  LogCapture log({"quenlow::db::init"});
  PoolOptions options;
  // The lock is held for the whole test, so a short wait reaches the failure quickly.
  options.busy_timeout = std::chrono::milliseconds(50);
  const Pool pool = init_db(temp.path(), options);
  EXPECT_EQ(run_sqlite3(file, "PRAGMA page_size; PRAGMA journal_mode"), "4096\nwal\n");
  EXPECT_EQ(run_sqlite3(file, ".dump"), before);
  const std::vector<std::string> lines = log.levelled_lines();
  ASSERT_GE(lines.size(), 3U);
  EXPECT_EQ(lines[2],
            "WARN quenlow::db::init: Database pages kept at 4096 bytes: error returned from "
            "database: database is locked");
  queries::set_setting(pool, "k", "v");
  EXPECT_EQ(queries::get_setting(pool, "k"), "v");
}

// An earlier version's file of `rows` index rows (vectors of 4 096 random bytes, texts of 1 000)
// on pages of 4 096 bytes, written by the sqlite3 shell.
fs::path old_layout_index(const fs::path& dir, int rows) {
  { const Pool pool = init_db(dir); }
  const fs::path file = dir / "quenlow.db";
  // The recursion counts from 1 to `rows`: 10 gives /ws/f1 to /ws/f10. Its first row is
  // unconditional, so `rows` must be at least 1. Inserting after VACUUM puts the rows straight
  // onto the small pages.
  run_sqlite3(file,
              "PRAGMA journal_mode=DELETE; PRAGMA page_size=4096; VACUUM; "
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                  std::to_string(rows) +
                  ") INSERT INTO semantic_index (file_path, chunk_index, content, vector, "
                  "mtime) SELECT '/ws/f' || i, 0, hex(randomblob(500)), randomblob(4096), "
                  "'1' FROM n; PRAGMA journal_mode=WAL;");
  EXPECT_EQ(run_sqlite3(file, "PRAGMA page_size"), "4096\n");
  return file;
}

// The overload with an error code does not throw for a missing file, so a caller can poll a path
// before the file exists.
std::uintmax_t size_or_zero(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

// Every row of every table, hashed by the sqlite3 shell.
std::string content_hash(const fs::path& file) {
  // The hash covers content and not page layout, so it can be compared across a move. A dump would
  // write each vector as 8 192 hex digits, some 370 MB for 40 000 rows.
  return run_sqlite3(file, ".sha3sum");
}

TEST(PageSizeTest, AFileTooLargeToMoveAtStartKeepsItsPagesAndWorks) {
  testing::TempDir temp;
  const fs::path file = old_layout_index(temp.path(), 300);
  const std::string before = content_hash(file);
  LogCapture log({"quenlow::db::init"});
  // 300 rows of 5 096 bytes are about 1.5 MB, above the limit of 1 048 576 bytes passed here; the
  // message shows this as 1 MB.
  enlarge_pages(file, std::chrono::milliseconds(50), 1 << 20);
  EXPECT_EQ(log.levelled_lines(),
            std::vector<std::string>{"WARN quenlow::db::init: Database pages kept at 4096 bytes: "
                                     "the file of 1 MB is too large to move at start"});
  EXPECT_EQ(run_sqlite3(file, "PRAGMA page_size; PRAGMA journal_mode"), "4096\nwal\n");
  EXPECT_EQ(content_hash(file), before);
  const Pool pool = init_db(temp.path());
  queries::set_setting(pool, "k", "v");
  EXPECT_EQ(queries::get_setting(pool, "k"), "v");
  EXPECT_EQ(testing::scalar(*pool.acquire(), "SELECT COUNT(*) FROM semantic_index"), 300);
}

TEST(PageSizeTest, AMovedFileStaysOwnerOnly) {
  testing::TempDir temp;
  const fs::path file = old_layout_index(temp.path(), 10);
  ::chmod(file.c_str(), 0600);
  init_db(temp.path());
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  // The mode field also holds the file type, which the mask removes.
  EXPECT_EQ(status.st_mode & 0777, 0600U);
  EXPECT_EQ(run_sqlite3(file, "PRAGMA page_size"), "16384\n");
  EXPECT_FALSE(fs::exists(temp.path() / (std::string("quenlow.db") + kPageMoveSuffix)));
}

// In a child process: the move under a limit on file size of 512 KiB, as on a full disk. 0 when
// it kept the pages with a WARN and left no copy.
int move_with_file_size_limit(const fs::path& file, const fs::path& copy) {
  ::signal(SIGXFSZ, SIG_IGN);
  // By default SIGXFSZ ends the process. Ignored, it lets a write past the limit fail with an
  // error instead. Both settings last as long as the process, hence the child.
  const rlimit limit{512 << 10, 512 << 10};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  LogCapture log({"quenlow::db::init"});
  enlarge_pages(file, std::chrono::milliseconds(50));
  const std::vector<std::string> lines = log.levelled_lines();
  // Searching backwards from position 0 is a test for a prefix, so the SQLite error text that
  // follows is left open.
  const bool kept =
      lines.size() == 2 &&
      lines[1].rfind("WARN quenlow::db::init: Database pages kept at 4096 bytes: ", 0) == 0;
  return kept && !fs::exists(copy) ? 0 : 1;
}

// The copy fails to be written, as on a full disk.
TEST(PageSizeTest, ACopyThatCannotBeWrittenLeavesTheFileWholeAndTheNextStartMovesIt) {
  testing::TempDir temp;
  // 400 rows hold about 2 MB, well over the 524 288 bytes the child may write to one file.
  const fs::path file = old_layout_index(temp.path(), 400);
  const std::string before = content_hash(file);
  const fs::path copy = temp.path() / (std::string("quenlow.db") + kPageMoveSuffix);
  // The statement runs in a child process, so the limit does not reach the next start below. The
  // function's result becomes the exit code.
  EXPECT_EXIT(std::_Exit(move_with_file_size_limit(file, copy)), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(run_sqlite3(file, "PRAGMA page_size; PRAGMA integrity_check"), "4096\nok\n");
  EXPECT_EQ(content_hash(file), before);
  init_db(temp.path());
  EXPECT_EQ(run_sqlite3(file, "PRAGMA page_size; PRAGMA integrity_check"), "16384\nok\n");
  EXPECT_EQ(content_hash(file), before);
}

TEST(PageSizeTest, AMoveKilledWhileCopyingLeavesEveryRowForTheNextStart) {
  testing::TempDir temp;
  // About 200 MB of rows, to keep the copy running long enough to be killed midway.
  const fs::path file = old_layout_index(temp.path(), 40'000);
  const std::string before = content_hash(file);
  const fs::path copy = temp.path() / (std::string("quenlow.db") + kPageMoveSuffix);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A limit of 1 TiB keeps the size check from refusing the move.
    enlarge_pages(file, std::chrono::milliseconds(50), 1ULL << 40);
    std::_Exit(0);
  }
  // Killed once the copy has begun to fill.
  while (size_or_zero(copy) < (4 << 20)) {
    int status = 0;
    // With WNOHANG a result of 0 means the child still runs. Should it end early, the assertion
    // stops a loop that might otherwise wait forever.
    ASSERT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the move ended before it was killed";
    std::this_thread::yield();
  }
  ::kill(child, SIGKILL);
  int status = 0;
  // Waiting until the child is gone also means that its file locks are released before the file is
  // opened again.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_EQ(run_sqlite3(file, "PRAGMA page_size"), "4096\n");

  const std::uintmax_t bytes = fs::file_size(file);
  // Twice the file's size leaves room under the limit. The leftover copy must not block this
  // second attempt.
  enlarge_pages(file, std::chrono::milliseconds(50), bytes * 2);
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(run_sqlite3(file, "PRAGMA page_size; PRAGMA integrity_check"), "16384\nok\n");
  EXPECT_EQ(content_hash(file), before);
  const Pool pool = init_db(temp.path());
  EXPECT_EQ(testing::scalar(*pool.acquire(), "SELECT COUNT(*) FROM semantic_index"), 40'000);
}

}  // namespace
}  // namespace quenlow::db::init
