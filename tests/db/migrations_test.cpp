// Older databases: the columns added since, the legacy scheduled tasks and the to-do key.
#include "db/init/migrations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/init/init_db.h"
#include "db/init/todo_key.h"
#include "test_support.h"

namespace quenlow::db::init {
namespace {

namespace fs = std::filesystem;
using testing::rows_of;
using testing::scalar;
using testing::TempDir;

// The layout of an early release: chats, scheduled tasks, to-dos and agents before the columns
// that later versions added.
void write_old_layout(const fs::path& dir) {
  // Writes the file without init_db, so the start under test meets these tables and no current
  // ones.
  fs::create_directories(dir);
  auto connection = testing::open_connection(dir / "quenlow.db");
  // The rows are picked to expose a careless migration. To-do rowids 5, 9 and 7 have gaps and are
  // out of order, so a copy that numbers rows anew is noticed. To-dos have id alone as their key,
  // and the semantic index covers two columns and has no size. One task has an empty cron and must
  // stay unconverted, one prompt is just 24 bytes and one is 25, and chat c1 has the title that a
  // start renames.
  connection->execute(R"(
    CREATE TABLE chats (
      id TEXT PRIMARY KEY,
      title TEXT NOT NULL DEFAULT '新对话',
      mode TEXT NOT NULL DEFAULT 'agent',
      model TEXT,
      created_at TEXT NOT NULL DEFAULT (datetime('now')),
      updated_at TEXT NOT NULL DEFAULT (datetime('now'))
    );
    CREATE TABLE scheduled_tasks (
      id TEXT PRIMARY KEY,
      chat_id TEXT,
      cron TEXT NOT NULL DEFAULT '',
      prompt TEXT NOT NULL DEFAULT '',
      enabled INTEGER NOT NULL DEFAULT 1,
      last_run TEXT
    );
    CREATE TABLE todos (
      id TEXT PRIMARY KEY,
      chat_id TEXT NOT NULL,
      content TEXT NOT NULL,
      status TEXT NOT NULL DEFAULT 'pending',
      created_at TEXT NOT NULL DEFAULT (datetime('now')),
      FOREIGN KEY (chat_id) REFERENCES chats(id) ON DELETE CASCADE
    );
    CREATE TABLE semantic_index (
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      file_path TEXT NOT NULL,
      chunk_index INTEGER NOT NULL,
      content TEXT NOT NULL,
      vector BLOB NOT NULL,
      mtime TEXT NOT NULL,
      created_at TEXT NOT NULL DEFAULT (datetime('now'))
    );
    CREATE INDEX idx_semantic_index_file ON semantic_index(file_path, mtime);
    CREATE TABLE agents (
      id TEXT PRIMARY KEY,
      name TEXT NOT NULL,
      description TEXT NOT NULL DEFAULT '',
      avatar TEXT NOT NULL DEFAULT '',
      system_prompt TEXT NOT NULL DEFAULT '',
      style_preset TEXT NOT NULL DEFAULT '',
      style_prompt TEXT NOT NULL DEFAULT '',
      memory_enabled INTEGER NOT NULL DEFAULT 1,
      default_model TEXT NOT NULL DEFAULT '',
      is_builtin INTEGER NOT NULL DEFAULT 0,
      created_at TEXT NOT NULL DEFAULT (datetime('now')),
      updated_at TEXT NOT NULL DEFAULT (datetime('now'))
    );
    INSERT INTO chats (id, title) VALUES ('c1', 'Untitled'), ('c2', 'kept');
    INSERT INTO scheduled_tasks (id, cron, prompt) VALUES
      ('hourly', 'hourly', 'check the build'),
      ('every', 'every_30m', 'exactly twenty-four byte'),
      ('long', 'every_2h', 'a prompt of 25 characters'),
      ('plain', '', 'no cron');
    INSERT INTO todos (rowid, id, chat_id, content, status) VALUES
      (5, 'todo-1', 'c1', 'first', 'done'),
      (9, 'todo-2', 'c2', 'second', 'pending'),
      (7, 'todo-3', 'c1', 'third', 'pending');
    INSERT INTO semantic_index (file_path, chunk_index, content, vector, mtime) VALUES
      ('/ws/a.txt', 0, 'alpha', x'00', '1000');
  )");
}

std::vector<std::string> columns(Connection& connection, const std::string& table) {
  return table_columns(connection, "PRAGMA table_info(" + table + ")");
}

TEST(MigrationsTest, AnOldDatabaseGainsTheLaterColumnsInOrder) {
  TempDir temp;
  write_old_layout(temp.path());
  const Pool pool = init_db(temp.path());
  const Lease lease = pool.acquire();
  // ALTER TABLE appends, so the six original columns come first and the others follow in the order
  // the migrations add them. A column added by a later migration belongs at the end of this list,
  // whatever its place in a new database.
  EXPECT_EQ(
      columns(*lease, "chats"),
      (std::vector<std::string>{"id",           "title",           "mode",           "model",
                                "created_at",   "updated_at",      "pinned",         "archived",
                                "group_name",   "work_dir",        "workspace_mode", "team_mode",
                                "spec_enabled", "goal_enabled",    "goal_objective", "plan_json",
                                "plan_status",  "context_summary", "summary_seq",    "task_id",
                                "agent_id"}));
  EXPECT_EQ(
      columns(*lease, "scheduled_tasks"),
      (std::vector<std::string>{"id", "chat_id", "cron", "prompt", "enabled", "last_run", "name",
                                "schedule", "payload", "delete_after_run", "next_run"}));
  EXPECT_EQ(columns(*lease, "agents").back(), "auto_reflect");
  EXPECT_EQ(columns(*lease, "semantic_index").back(), "size");
  // The existing row gets NULL as its size, not 0, so it stays distinct from a file known to be
  // empty. ifnull makes the NULL visible in the joined text.
  EXPECT_EQ(rows_of(*lease, "SELECT file_path, mtime, ifnull(size, 'null') FROM semantic_index"),
            std::vector<std::string>{"/ws/a.txt|1000|null"});
  // SQLite cannot add a column to an existing index, so the old one has to be dropped and built
  // again under the same name; creating it with IF NOT EXISTS would leave two columns.
  EXPECT_EQ(rows_of(*lease, "SELECT name FROM pragma_index_info('idx_semantic_index_file')"),
            (std::vector<std::string>{"file_path", "mtime", "size"}));
  // Old rows take the defaults of the new columns: pinned 0, summary_seq -1, an empty agent_id
  // (nothing between the bars) and plan_status none.
  EXPECT_EQ(rows_of(*lease,
                    "SELECT id, title, pinned, summary_seq, agent_id, plan_status FROM "
                    "chats ORDER BY id"),
            (std::vector<std::string>{"c1|新对话|0|-1||none", "c2|kept|0|-1||none"}));
}

TEST(MigrationsTest, LegacyTasksAreConvertedOnceAndPlainOnesAreLeftAlone) {
  TempDir temp;
  write_old_layout(temp.path());
  // cron and prompt are selected too, because the conversion must leave the old columns untouched.
  const auto select =
      "SELECT id, name, schedule, payload, cron, prompt FROM scheduled_tasks ORDER BY id";
  // Adjacent literals join, so the seven strings make four rows. The 25-byte prompt is cut in the
  // name but whole in the message. The plain task keeps an empty name and {} for schedule and
  // payload.
  const std::vector<std::string> converted = {
      R"(every|exactly twenty-four byte|{"everyMs":1800000,"kind":"every"}|)"
      R"({"kind":"agentTurn","message":"exactly twenty-four byte"}|every_30m|exactly twenty-four byte)",
      R"(hourly|check the build|{"expr":"0 * * * *","kind":"cron"}|)"
      R"({"kind":"agentTurn","message":"check the build"}|hourly|check the build)",
      R"(long|a prompt of 25 character…|{"everyMs":7200000,"kind":"every"}|)"
      R"({"kind":"agentTurn","message":"a prompt of 25 characters"}|every_2h|a prompt of 25 characters)",
      R"(plain||{}|{}||no cron)",
  };
  {
    const Pool pool = init_db(temp.path());
    EXPECT_EQ(rows_of(*pool.acquire(), select), converted);
    // The row still has its cron keyword after the conversion, so that alone cannot mark a task as
    // unconverted. A second conversion would turn the name back into "check the build".
    pool.acquire()->execute("UPDATE scheduled_tasks SET name = 'renamed' WHERE id = 'hourly'");
  }
  const Pool pool = init_db(temp.path());
  EXPECT_EQ(rows_of(*pool.acquire(), "SELECT name FROM scheduled_tasks WHERE id = 'hourly'"),
            std::vector<std::string>{"renamed"});
}

TEST(MigrationsTest, TheToDoKeyBecomesPerChatKeepingRowsAndRowids) {
  TempDir temp;
  write_old_layout(temp.path());
  {
    // A row whose chat is gone (written while checks were off) is kept too.
    auto connection = testing::open_connection(temp.path() / "quenlow.db");
    // The setting belongs to this connection alone. It lets the insert below name a chat that does
    // not exist, which the foreign key would otherwise reject.
    connection->execute("PRAGMA foreign_keys=OFF");
    connection->execute(
        "INSERT INTO todos (rowid, id, chat_id, content) VALUES (11, 'todo-9', 'gone', 'orphan')");
  }
  const Pool pool = init_db(temp.path());
  const Lease lease = pool.acquire();
  // Rowids 5, 7, 9 and 11 survive with their gaps, and each row gets [] for depends_on, the orphan
  // included.
  EXPECT_EQ(rows_of(*lease,
                    "SELECT rowid, id, chat_id, content, status, depends_on FROM todos "
                    "ORDER BY rowid"),
            (std::vector<std::string>{"5|todo-1|c1|first|done|[]", "7|todo-3|c1|third|pending|[]",
                                      "9|todo-2|c2|second|pending|[]",
                                      "11|todo-9|gone|orphan|pending|[]"}));
  lease->execute("INSERT INTO todos (id, chat_id, content) VALUES ('todo-1', 'c2', 'same id')");
  EXPECT_EQ(scalar(*lease, "SELECT COUNT(*) FROM todos WHERE id = 'todo-1'"), 2);
  // Enforcement must be on for the leased connection, or the delete below would leave the to-dos
  // in place.
  EXPECT_EQ(scalar(*lease, "PRAGMA foreign_keys"), 1);
  lease->execute("DELETE FROM chats WHERE id = 'c1'");
  EXPECT_EQ(scalar(*lease, "SELECT COUNT(*) FROM todos WHERE chat_id = 'c1'"), 0);

  // The rebuilt table has the layout a new database gets.
  TempDir fresh;
  const Pool fresh_pool = init_db(fresh.path());
  // notnull is quoted because NOTNULL is an SQLite operator keyword. The pk column gives each
  // column's place in the key, so the order of a combined key is compared as well.
  const auto layout =
      "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('todos')";
  EXPECT_EQ(rows_of(*lease, layout), rows_of(*fresh_pool.acquire(), layout));
  // The key is already per chat by now, so another call has nothing to do and returns false.
  EXPECT_FALSE(migrate_todo_key(*lease));
}

TEST(MigrationsTest, ACurrentDatabaseRunsNoAlterTable) {
  TempDir temp;
  init_db(temp.path());
  auto connection = testing::open_connection(temp.path() / "quenlow.db");
  const auto schema = rows_of(*connection, "SELECT sql FROM sqlite_master ORDER BY name");
  // SQLite raises this number with each schema change, so an equal value after the run rules out
  // even a change that leaves the same text behind.
  const auto version = scalar(*connection, "PRAGMA schema_version");
  // Called directly on a database that init_db has already brought up to date, so each migration
  // has to notice that its columns exist; adding one again would be an error in SQLite.
  run_column_migrations(*connection);
  EXPECT_EQ(scalar(*connection, "PRAGMA schema_version"), version);
  EXPECT_EQ(rows_of(*connection, "SELECT sql FROM sqlite_master ORDER BY name"), schema);
}

}  // namespace
}  // namespace quenlow::db::init
