// A database file of the smaller pages earlier versions made, opened by the current start.
#include "db/init/page_size.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "db/init/init_db.h"
#include "db/queries.h"
#include "test_support.h"

namespace quenlow::db::init {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::run_sqlite3;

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
    const Pool pool = init_db(dir);
    pool.acquire()->execute(
        "INSERT INTO chats (id, title) VALUES ('c1', '第一个对话'), ('c2', 'b')");
    for (int i = 0; i < 40; ++i) {
      queries::insert_semantic_chunk(pool, "/ws/f" + std::to_string(i % 7) + ".txt", i,
                                     std::string(static_cast<std::size_t>(i) * 90, 'x') + "文本",
                                     random_vector_bytes(random), "1700000000");
    }
    queries::delete_semantic_chunks(pool, "/ws/f3.txt");
  }
  const fs::path file = dir / "quenlow.db";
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
  sqlite3_db_config(earlier, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  ASSERT_EQ(sqlite3_exec(earlier,
                         "INSERT INTO semantic_index (file_path, chunk_index, content, vector, "
                         "mtime) VALUES ('/ws/wal.txt', 0, 'only in the WAL', randomblob(4096), "
                         "'1')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  const std::string before = run_sqlite3(file, ".dump");
  sqlite3_close(earlier);
  ASSERT_GT(fs::file_size(temp.path() / "quenlow.db-wal"), 0U);
  ASSERT_NE(before.find("only in the WAL"), std::string::npos);

  LogCapture log({"quenlow::db::init"});
  const Pool pool = init_db(temp.path());
  EXPECT_EQ(run_sqlite3(file, "PRAGMA page_size; PRAGMA journal_mode; PRAGMA integrity_check"),
            "16384\nwal\nok\n");
  EXPECT_EQ(run_sqlite3(file, ".dump"), before);
  const std::vector<std::string> lines = log.lines();
  ASSERT_GE(lines.size(), 3U);
  EXPECT_EQ(lines[1], "quenlow::db::init: Moving the database from pages of 4096 to 16384 bytes");
  EXPECT_EQ(lines[2], "quenlow::db::init: Database pages are 16384 bytes");
  // Moved once: the next start finds nothing to do.
  LogCapture next({"quenlow::db::init"});
  init_db(temp.path());
  EXPECT_EQ(next.lines().size(), lines.size() - 2);
}

TEST(PageSizeTest, AStoreAnotherConnectionHoldsOpenKeepsItsPagesAndStarts) {
  testing::TempDir temp;
  const fs::path file = old_layout_store(temp.path());
  const std::string before = run_sqlite3(file, ".dump");
  auto other = testing::open_connection(file);
  EXPECT_EQ(testing::scalar(*other, "SELECT COUNT(*) FROM chats"), 2);

  LogCapture log({"quenlow::db::init"});
  PoolOptions options;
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

}  // namespace
}  // namespace quenlow::db::init
