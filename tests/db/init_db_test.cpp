/*
 * Starts databases in temporary folders with init_db and checks what a start leaves behind:
 * tables, the seeded agent, file modes, log lines and error texts. Several tests start twice on
 * the same folder, often changing something in between, to see what a later start keeps, repairs
 * or seeds again. LogCapture collects the lines of the named log targets, which are compared whole
 * and in order with expected_lines. snapshot turns a database into text so that the states around
 * a second start can be compared.
 */
#include "db/init/init_db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/init/seed.h"
#include "db/queries.h"
#include "test_support.h"

namespace quenlow::db::init {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::read_text;
using testing::rows_of;
using testing::run_sqlite3;
using testing::scalar;
using testing::TempDir;
using testing::write_text;

// These lines appear on every start, even when the migrations find nothing to change, and their
// order counts because whole vectors are compared.
const std::vector<std::string> kMigrationLines = {
    "quenlow::db::init: scheduled_tasks migration finished",
    "quenlow::db::init: chats quest columns migration finished",
    "quenlow::db::init: chats compress columns migration finished",
    "quenlow::db::init: chats task columns migration finished",
    "quenlow::db::init: todos depends_on migration finished",
    "quenlow::db::init: chats agent_id migration finished",
    "quenlow::db::init: agents auto_reflect migration finished",
};

// dir must be written just as it was passed to init_db, since the first line contains it. A first
// start gives 11 lines, a later one 10 without the seeding line. That line comes from another log
// target, so a capture has to name both targets.
std::vector<std::string> expected_lines(const fs::path& dir, bool seeded) {
  std::vector<std::string> lines = {
      "quenlow::db::init: Initializing database at: " + (dir / "quenlow.db").string(),
      "quenlow::db::init: All tables created"};
  lines.insert(lines.end(), kMigrationLines.begin(), kMigrationLines.end());
  if (seeded) lines.push_back("quenlow::services::agents: seeded builtin agent 小Q");
  lines.push_back("quenlow::db::init: Database initialized successfully");
  return lines;
}

// Every table's row count and the whole schema text, to compare two starts.
std::vector<std::string> snapshot(const fs::path& file) {
  // Opens the file directly, because going through init_db would be another start and could change
  // what is being compared.
  auto connection = testing::open_connection(file);
  auto lines = rows_of(*connection, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
  // Names that begin with sqlite_ belong to SQLite itself, such as sqlite_sequence, and are left
  // out of the counts.
  for (const auto& table : rows_of(*connection,
                                   "SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                                   "NOT LIKE 'sqlite_%' ORDER BY name")) {
    lines.push_back(table + "=" +
                    std::to_string(scalar(*connection, "SELECT COUNT(*) FROM " + table)));
  }
  return lines;
}

// The marker returned on success differs from any expected text, so a start that should have
// failed shows up as a plain mismatch.
std::string init_error(const fs::path& dir) {
  try {
    init_db(dir);
  } catch (const Error& e) {
    return e.what();
  }
  return "<no error>";
}

TEST(InitDbTest, FirstStartCreatesTheDatabaseAndTheAgent) {
  TempDir temp;
  // Neither of the last two folders exists, so init_db has to create the parent as well.
  const auto dir = temp.path() / "missing" / "com.quenlow.app";
  LogCapture log({"quenlow::db::init", "quenlow::services::agents"});
  const Pool pool = init_db(dir);
  // Five is the limit, not the number to expect: the pool may have opened fewer connections by
  // now.
  EXPECT_LE(pool.open_connections(), 5u);
  EXPECT_EQ(pool.max_connections(), 5u);
  EXPECT_EQ(log.lines(), expected_lines(dir, true));

  const auto file = dir / "quenlow.db";
  std::vector<std::string> names;
  for (const auto& line : rows_of(*pool.acquire(), "SELECT name FROM pragma_table_info('chats')")) {
    names.push_back(line);
  }
  // Order is part of the check. A database upgraded from the old layout has the same columns in
  // another order, so code that reads chats should not rely on positions from SELECT *.
  EXPECT_EQ(names, (std::vector<std::string>{"id",
                                             "title",
                                             "mode",
                                             "model",
                                             "agent_id",
                                             "pinned",
                                             "archived",
                                             "group_name",
                                             "workspace_mode",
                                             "team_mode",
                                             "spec_enabled",
                                             "goal_enabled",
                                             "goal_objective",
                                             "plan_json",
                                             "plan_status",
                                             "context_summary",
                                             "summary_seq",
                                             "task_id",
                                             "created_at",
                                             "updated_at",
                                             "work_dir"}));
  const std::string cli = run_sqlite3(file, "PRAGMA table_info(chats)");
  // The output ends in a newline, so the search for the one before it starts at size - 2, and + 1
  // steps to the start of the last line. That line reads: index 20 (the 21st column), name, type,
  // nullable, no default, not in the key.
  EXPECT_EQ(cli.substr(cli.rfind('\n', cli.size() - 2) + 1), "20|work_dir|TEXT|0||0\n");
  EXPECT_EQ(run_sqlite3(file, "SELECT id, name, is_builtin FROM agents"), "builtin-xiaoq|小Q|1\n");
  EXPECT_EQ(run_sqlite3(file,
                        "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT "
                        "LIKE 'sqlite_%' ORDER BY name"),
            "idx_messages_chat_sequence\nidx_semantic_index_file\n");
}

// symlink_status looks at the entry itself, not at a link's target. The mask keeps the nine read,
// write and execute bits and drops set-id and sticky bits, so the result compares directly with
// the constants.
fs::perms mode_of(const fs::path& path) {
  return fs::symlink_status(path).permissions() & fs::perms::all;
}

TEST(InitDbTest, TheDataFolderAndTheDatabaseFilesAreOwnerOnly) {
  TempDir temp;
  const auto dir = temp.path() / "missing" / "com.quenlow.app";
  // The pool has to stay open through the checks: SQLite normally deletes the -wal and -shm files
  // when the last connection closes.
  const Pool pool = init_db(dir);
  queries::set_setting(pool, "k", "v");  // the WAL and shared-memory files exist now
  EXPECT_EQ(mode_of(dir), fs::perms::owner_all);
  // A folder created on the way is as private as the data folder itself.
  EXPECT_EQ(mode_of(dir.parent_path()), fs::perms::owner_all);
  for (const char* name : {"quenlow.db", "quenlow.db-wal", "quenlow.db-shm"}) {
    ASSERT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_EQ(mode_of(dir / name), fs::perms::owner_read | fs::perms::owner_write) << name;
  }
}

TEST(InitDbTest, ADatabaseLeftReadableByEveryoneIsNarrowedAndAnOpenFolderKept) {
  TempDir temp;
  const auto dir = temp.path() / "data";
  { init_db(dir); }
  const auto readable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read;
  // Widens the file to 0644 and the folder to 0750. The next start brings the file back to 0600
  // and leaves the folder at 0750.
  fs::permissions(dir / "quenlow.db", readable);
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const Pool pool = init_db(dir);
  EXPECT_EQ(mode_of(dir / "quenlow.db"), fs::perms::owner_read | fs::perms::owner_write);
  // A folder that existed is the user's choice.
  EXPECT_EQ(mode_of(dir), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

TEST(InitDbTest, TheSeededAgentHasItsFixedColumns) {
  TempDir temp;
  const Pool pool = init_db(temp.path());
  const auto agent = queries::get_agent(pool, "builtin-xiaoq");
  ASSERT_TRUE(agent);
  EXPECT_EQ(agent->description, "Quenlow 官方智能体：事实导向、调查优先，跨对话记忆");
  EXPECT_EQ(agent->avatar, "");
  EXPECT_EQ(agent->system_prompt, kBuiltinSystemPrompt);
  // Counts bytes, not characters; a Chinese character here takes three in UTF-8. The comparison
  // above follows kBuiltinSystemPrompt when it is edited, so this size and the two checks below
  // are what pin the text itself.
  EXPECT_EQ(agent->system_prompt.size(), 412u);
  EXPECT_TRUE(agent->system_prompt.starts_with("你是小Q，Quenlow 的官方智能体。\n\n核心原则：\n"));
  EXPECT_TRUE(agent->system_prompt.ends_with("不打断用户。"));
  EXPECT_EQ(agent->style_preset, "balanced");
  EXPECT_EQ(agent->style_prompt, "");
  EXPECT_TRUE(agent->memory_enabled);
  EXPECT_TRUE(agent->auto_reflect);
  EXPECT_EQ(agent->default_model, "auto");
  EXPECT_TRUE(agent->is_builtin);
  EXPECT_EQ(agent->created_at, agent->updated_at);
}

TEST(InitDbTest, SecondStartChangesNothingAndDoesNotSeedAgain) {
  TempDir temp;
  init_db(temp.path());
  const auto file = temp.path() / "quenlow.db";
  const auto before = snapshot(file);
  // Created after the first start, so it holds the lines of the second alone, without the seeding
  // line.
  LogCapture log({"quenlow::db::init", "quenlow::services::agents"});
  init_db(temp.path());
  EXPECT_EQ(snapshot(file), before);
  EXPECT_EQ(log.lines(), expected_lines(temp.path(), false));
}

TEST(InitDbTest, AnExistingBuiltinAgentIsKeptAndAMissingOneIsSeededAgain) {
  TempDir temp;
  {
    const Pool pool = init_db(temp.path());
    // With the prompt edited, a start that wrote the builtin agent again would be seen to put the
    // original text back.
    pool.acquire()->execute("UPDATE agents SET system_prompt = 'edited'");
  }
  {
    LogCapture log({"quenlow::services::agents"});
    const Pool pool = init_db(temp.path());
    EXPECT_EQ(queries::get_agent(pool, "builtin-xiaoq")->system_prompt, "edited");
    EXPECT_TRUE(log.lines().empty());
    // Empties the table, so the next start finds no builtin agent and has to seed it with the
    // original prompt.
    pool.acquire()->execute("DELETE FROM agents");
  }
  LogCapture log({"quenlow::services::agents"});
  const Pool pool = init_db(temp.path());
  EXPECT_EQ(queries::get_agent(pool, "builtin-xiaoq")->system_prompt, kBuiltinSystemPrompt);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"quenlow::services::agents: seeded builtin agent 小Q"});
}

TEST(InitDbTest, OnlyTitlesThatAreExactlyUntitledAreRenamed) {
  TempDir temp;
  // The temporary pool lives until the end of this statement, so the first start is closed before
  // the second one runs. The rows differ from the exact title by case ('untitled') or by a
  // trailing space ('Untitled '), and just 'a' gets renamed.
  init_db(temp.path())
      .acquire()
      ->execute(
          "INSERT INTO chats (id, title) VALUES ('a', 'Untitled'), ('b', 'untitled'), "
          "('c', 'Untitled '), ('d', 'Mine')");
  const Pool pool = init_db(temp.path());
  EXPECT_EQ(rows_of(*pool.acquire(), "SELECT id, title FROM chats ORDER BY id"),
            (std::vector<std::string>{"a|新对话", "b|untitled", "c|Untitled ", "d|Mine"}));
}

TEST(InitDbTest, StartUpFailuresCarryTheirTexts) {
  TempDir temp;
  // A regular file stands where a parent folder is needed, so the folder cannot be created below
  // it.
  const auto blocker = temp.path() / "a-file";
  write_text(blocker, "x");
  EXPECT_EQ(init_error(blocker / "data"), "failed to create data directory: Not a directory");

  const auto not_db = temp.path() / "not-db";
  // The content must not be empty: SQLite takes a zero-length file for a new database, while 4096
  // bytes of 'x' lack its header and are refused.
  write_text(not_db / "quenlow.db", std::string(4096, 'x'));
  EXPECT_EQ(init_error(not_db), "error returned from database: file is not a database");
}

TEST(InitDbTest, DataFoldersWithUriCharactersWork) {
  TempDir temp;
  // In an SQLite URI, ? starts the parameters, # the fragment, and %41 stands for A. Unless the
  // path is escaped or opened as a plain name, another file would be opened, so the test looks for
  // the database under the literal folder name.
  const auto dir = temp.path() / "data?mode=ro#x%41";
  const Pool pool = init_db(dir);
  EXPECT_TRUE(fs::exists(dir / "quenlow.db"));
}

}  // namespace
}  // namespace quenlow::db::init
