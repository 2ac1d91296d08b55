// Awareness and memory files of the older layout carried into the agent folders at start-up.
#include "services/agent_files/legacy_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/init/init_db.h"
#include "db/queries.h"
#include "db/test_support.h"
#include "services/agent_files/builtin_agent_files.h"
#include "services/agent_files/paths.h"
#include "services/agent_files/workspace_key.h"

namespace quenlow::services::agent_files {
namespace {

namespace fs = std::filesystem;
using db::testing::LogCapture;
using db::testing::read_text;
using db::testing::TempDir;
using db::testing::write_text;

class LegacyFilesTest : public ::testing::Test {
 protected:
  LegacyFilesTest() : data_(temp_.path() / "data"), work_(temp_.path() / "work") { start(); }

  // Runs `sql` on the database between two starts.
  void exec(const std::string& sql) {
    db::testing::open_connection(data_ / "quenlow.db")->execute(sql);
  }

  void add_chat(const std::string& id, const fs::path& work_dir) {
    exec("INSERT INTO chats (id, work_dir) VALUES ('" + id + "', '" + work_dir.string() + "')");
  }

  fs::path memory_file(const fs::path& workspace) const {
    return agent_memory_path(data_, "builtin-xiaoq", workspace_key(workspace.native())) /
           "memory.md";
  }

  fs::path awareness(const char* file) const {
    return agent_awareness_dir(data_, "builtin-xiaoq") / file;
  }

  std::vector<std::string> start() {
    LogCapture log({"quenlow::services::agents"});
    db::Pool pool = db::init::init_db(data_);
    prepare_builtin_agent_files(pool, data_);
    return log.lines();
  }

  TempDir temp_;
  fs::path data_;
  fs::path work_;
};

TEST_F(LegacyFilesTest, CopiesTheProfileAndMemoryOnceFromEachWorkspace) {
  const auto w1 = work_ / "one";
  const auto w2 = work_ / "two";
  write_text(w1 / "SOUL.md", "legacy soul");
  write_text(w1 / "USER.md", "user facts");
  write_text(w1 / ".work" / "MEMORY.md", "remembered");
  write_text(w2 / "USER.md", "other user facts");
  write_text(w2 / ".work" / "MEMORY.md", " \n\n\t");
  write_text(work_ / "a-file", "x");
  for (const char* id : {"a", "b", "c"}) add_chat(id, w1);
  add_chat("gone", work_ / "deleted");
  add_chat("file", work_ / "a-file");
  exec("INSERT INTO app_settings (key, value) VALUES ('workspace_dir', '" + w2.string() + "')");
  write_text(data_ / "user_profile.md", "  \n");

  EXPECT_EQ(start(), std::vector<std::string>{
                         "quenlow::services::agents: legacy awareness/memory migrated: 2 files"});
  EXPECT_EQ(read_text(data_ / "user_profile.md"), "user facts");
  EXPECT_EQ(read_text(memory_file(w1)), "remembered");
  EXPECT_TRUE(fs::is_directory(memory_file(w2).parent_path()));
  EXPECT_FALSE(fs::exists(memory_file(w2)));
  // The template written first wins over the legacy SOUL.md.
  EXPECT_EQ(fs::file_size(awareness("soul.md")), 365u);

  EXPECT_EQ(start(), std::vector<std::string>{});
  EXPECT_EQ(read_text(data_ / "user_profile.md"), "user facts");
}

TEST_F(LegacyFilesTest, CopiesAwarenessFilesWhoseTargetsAreMissing) {
  write_text(work_ / "SOUL.md", "legacy soul");
  write_text(work_ / "AGENTS.md", "   ");
  write_text(work_ / "USER.md", std::string("\xff\xfe bad", 6));
  fs::remove(awareness("soul.md"));
  fs::remove(awareness("agents.md"));
  exec("INSERT INTO app_settings (key, value) VALUES ('workspace_dir', '" + work_.string() + "')");
  write_text(data_ / "user_profile.md", "");

  auto connection = db::testing::open_connection(data_ / "quenlow.db");
  EXPECT_EQ(legacy_workspace_folders(*connection), std::vector<std::string>{work_.string()});
  EXPECT_EQ(migrate_legacy_files(*connection, data_), 1u);
  EXPECT_EQ(read_text(awareness("soul.md")), "legacy soul");
  EXPECT_FALSE(fs::exists(awareness("agents.md")));
  EXPECT_EQ(read_text(data_ / "user_profile.md"), "");
}

TEST_F(LegacyFilesTest, BlankWorkspaceSettingIsNotAFolder) {
  exec("INSERT INTO app_settings (key, value) VALUES ('workspace_dir', '  ')");
  add_chat("x", work_);
  exec("INSERT INTO chats (id, work_dir) VALUES ('y', ''), ('z', NULL)");
  auto connection = db::testing::open_connection(data_ / "quenlow.db");
  EXPECT_EQ(legacy_workspace_folders(*connection), std::vector<std::string>{work_.string()});
}

TEST_F(LegacyFilesTest, AFailureEndsTheCarryOverButNotTheStart) {
  write_text(work_ / "USER.md", "user facts");
  write_text(work_ / ".work" / "MEMORY.md", "remembered");
  add_chat("a", work_);
  write_text(data_ / "user_profile.md", "");
  // A file where the memory folders belong.
  write_text(agent_dir(data_, "builtin-xiaoq") / "memory", "in the way");

  EXPECT_EQ(start(), std::vector<std::string>{});
  EXPECT_EQ(read_text(data_ / "user_profile.md"), "user facts");
  EXPECT_FALSE(fs::exists(memory_file(work_)));
}

TEST_F(LegacyFilesTest, AProfileThatCannotBeReadIsNeverReplaced) {
  write_text(work_ / "USER.md", "user facts");
  exec("INSERT INTO app_settings (key, value) VALUES ('workspace_dir', '" + work_.string() + "')");
  const std::string unreadable("\xff\xfe profile", 10);
  write_text(data_ / "user_profile.md", unreadable);

  auto connection = db::testing::open_connection(data_ / "quenlow.db");
  EXPECT_EQ(migrate_legacy_files(*connection, data_), 0u);
  EXPECT_EQ(read_text(data_ / "user_profile.md"), unreadable);
}

}  // namespace
}  // namespace quenlow::services::agent_files
