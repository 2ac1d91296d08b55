// The built-in agent's files as the set-up step makes them right after the database.
#include "services/agent_files/builtin_agent_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/init/init_db.h"
#include "db/test_support.h"
#include "services/agent_files/error.h"

namespace quenlow::services::agent_files {
namespace {

namespace fs = std::filesystem;
using db::testing::read_text;
using db::testing::run_sqlite3;
using db::testing::TempDir;
using db::testing::write_text;

TEST(BuiltinAgentFiles, AFirstStartCreatesTheAwarenessFilesAndTheProfile) {
  TempDir temp;
  const auto dir = temp.path() / "missing" / "com.quenlow.app";
  db::Pool pool = db::init::init_db(dir);
  prepare_builtin_agent_files(pool, dir);
  const auto awareness = dir / "agents" / "builtin-xiaoq" / "awareness";
  EXPECT_EQ(fs::file_size(awareness / "soul.md"), 365u);
  EXPECT_EQ(fs::file_size(awareness / "agents.md"), 471u);
  EXPECT_EQ(fs::file_size(dir / "user_profile.md"), 181u);
  EXPECT_FALSE(fs::exists(awareness / "voice.md"));
}

TEST(BuiltinAgentFiles, AnAwarenessFolderThatCannotBeMadeFailsWithItsText) {
  TempDir temp;
  const auto no_awareness = temp.path() / "no-awareness";
  write_text(no_awareness / "agents", "a file where the agent folders belong");
  db::Pool pool = db::init::init_db(no_awareness);
  try {
    prepare_builtin_agent_files(pool, no_awareness);
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "awareness files init failed: Not a directory");
  }
  // What ran before the failing step stays.
  EXPECT_EQ(run_sqlite3(no_awareness / "quenlow.db", "SELECT id FROM agents"), "builtin-xiaoq\n");
}

TEST(BuiltinAgentFiles, DataFoldersWithUriCharactersWork) {
  TempDir temp;
  const auto dir = temp.path() / "data?mode=ro#x%41";
  db::Pool pool = db::init::init_db(dir);
  prepare_builtin_agent_files(pool, dir);
  EXPECT_EQ(read_text(dir / "user_profile.md").size(), 181u);
}

}  // namespace
}  // namespace quenlow::services::agent_files
