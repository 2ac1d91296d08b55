#include "services/agent_files/agent_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/init/init_db.h"
#include "db/queries.h"
#include "db/test_support.h"
#include "services/agent_files/error.h"
#include "services/agent_files/paths.h"

namespace quenlow::services::agent_files {
namespace {

namespace fs = std::filesystem;
using db::testing::TempDir;

class AgentLookupTest : public ::testing::Test {
 protected:
  AgentLookupTest() : pool_(db::init::init_db(temp_.path())) {}

  std::string resolve(std::string_view file) {
    try {
      return resolve_awareness_file(temp_.path(), pool_, "builtin-xiaoq", file).string();
    } catch (const Error& e) {
      return std::string("error: ") + e.what();
    }
  }

  TempDir temp_;
  db::Pool pool_;
};

TEST_F(AgentLookupTest, RequireAgentFindsTheRowOrFails) {
  EXPECT_EQ(require_agent(pool_, "builtin-xiaoq").name, "小Q");
  for (const char* id : {"missing", "../builtin-xiaoq", ""}) {
    try {
      require_agent(pool_, id);
      ADD_FAILURE() << id;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "智能体不存在");
    }
  }
}

TEST_F(AgentLookupTest, ResolvesEditableFilesByExactName) {
  const auto dir = agent_awareness_dir(temp_.path(), "builtin-xiaoq");
  struct Case {
    const char* file;
    std::string expected;
  };
  for (const auto& [file, expected] : std::vector<Case>{
           {"soul.md", (dir / "soul.md").string()},
           {"agents.md", (dir / "agents.md").string()},
           {"voice.md", (dir / "voice.md").string()},
           {"SOUL.md", "error: 未知的意识文件：SOUL.md"},
           {"../soul.md", "error: 未知的意识文件：../soul.md"},
           {"voice", "error: 未知的意识文件：voice"},
           {"CLAUDE.md", "error: 未绑定工作目录"},
       }) {
    EXPECT_EQ(resolve(file), expected) << file;
  }
}

TEST_F(AgentLookupTest, ClaudeFileComesFromTheBoundWorkspace) {
  db::queries::set_setting(pool_, "workspace_dir", " \t ");
  EXPECT_EQ(resolve("CLAUDE.md"), "error: 未绑定工作目录");
  db::queries::set_setting(pool_, "workspace_dir", "/work/space ");
  EXPECT_EQ(resolve("CLAUDE.md"), "/work/space /CLAUDE.md");
  db::queries::set_setting(pool_, "workspace_dir", "/work/space");
  EXPECT_EQ(resolve("CLAUDE.md"), "/work/space/CLAUDE.md");
}

TEST_F(AgentLookupTest, ASettingThatCannotBeReadMeansNoWorkspace) {
  pool_.acquire()->execute("DROP TABLE app_settings");
  EXPECT_EQ(resolve("CLAUDE.md"), "error: 未绑定工作目录");
}

}  // namespace
}  // namespace quenlow::services::agent_files
