#include "services/workspace/mirrors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/init/init_db.h"
#include "db/pool.h"
#include "db/queries.h"
#include "db/test_support.h"
#include "services/agent_files/awareness_files.h"
#include "services/agent_files/paths.h"
#include "services/agent_files/workspace_key.h"
#include "services/workspace/paths.h"

namespace quenlow::services::workspace {
namespace {

namespace fs = std::filesystem;
using db::testing::LogCapture;
using db::testing::read_text;
using db::testing::TempDir;
using db::testing::write_text;

constexpr std::string_view kAgent = "builtin-xiaoq";

class MirrorsTest : public ::testing::Test {
 protected:
  MirrorsTest() : pool_(db::init::init_db(data_)) {
    fs::create_directories(ws_);
    agent_files::ensure_awareness_files(data_, kAgent);
  }

  void bind(const std::string& value) { db::queries::set_setting(pool_, "workspace_dir", value); }
  fs::path primary_memory(const fs::path& ws) const {
    return agent_files::agent_memory_path(data_, kAgent, agent_files::workspace_key(ws.native())) /
           "memory.md";
  }
  fs::path mirror(std::string_view file) const {
    return workspace_agent_dir(ws_, kAgent) / "awareness" / file;
  }

  TempDir temp_;
  fs::path data_ = temp_.path() / "data";
  fs::path ws_ = temp_.path() / "ws";
  db::Pool pool_;
};

TEST_F(MirrorsTest, PathsJoinOntoTheWorkspaceAsGiven) {
  EXPECT_EQ(workspace_agent_dir("/w", "a"), fs::path("/w/.quenlow/agents/a"));
  EXPECT_EQ(workspace_agent_memory_path("/w", "a"), fs::path("/w/.quenlow/agents/a/memory.md"));
  EXPECT_EQ(knowledge_cards_dir("/w"), fs::path("/w/.quenlow/knowledge/cards"));
  EXPECT_EQ(knowledge_index_dir("/w"), fs::path("/w/.quenlow/knowledge/index"));
  EXPECT_EQ(knowledge_wiki_path("/w"), fs::path("/w/.quenlow/knowledge/WIKI.md"));
  EXPECT_EQ(conversations_dir("/w"), fs::path("/w/.quenlow/conversations"));
}

TEST_F(MirrorsTest, ASyncMirrorsTheAgentsFilesIntoTheBoundWorkspace) {
  write_text(agent_files::agent_awareness_dir(data_, kAgent) / "soul.md", "");
  write_text(agent_files::agent_awareness_dir(data_, kAgent) / "voice.md", "voice");
  write_text(primary_memory(ws_), "remembered");
  write_text(primary_memory(temp_.path() / "other"), "elsewhere");
  bind(ws_.string());
  sync_awareness_to_workspace(pool_, data_, kAgent);

  for (const char* dir : {"conversations", "agents", "knowledge/cards", "knowledge/index"}) {
    EXPECT_TRUE(fs::is_directory(ws_ / ".quenlow" / dir)) << dir;
  }
  EXPECT_FALSE(fs::exists(knowledge_wiki_path(ws_)));
  EXPECT_EQ(read_text(mirror("soul.md")), "");
  EXPECT_EQ(fs::file_size(mirror("agents.md")), 471u);
  EXPECT_FALSE(fs::exists(mirror("voice.md")));
  EXPECT_EQ(read_text(workspace_agent_memory_path(ws_, kAgent)), "remembered");

  // A primary copy that is gone leaves its mirror in place.
  fs::remove(primary_memory(ws_));
  sync_awareness_to_workspace(pool_, data_, kAgent);
  EXPECT_EQ(read_text(workspace_agent_memory_path(ws_, kAgent)), "remembered");
}

TEST_F(MirrorsTest, NothingIsMirroredWithoutABoundFolder) {
  for (const std::string& value :
       std::vector<std::string>{"", "  ", " " + ws_.string(), (temp_.path() / "none").string()}) {
    bind(value);
    sync_awareness_to_workspace(pool_, data_, kAgent);
    EXPECT_FALSE(fs::exists(ws_ / ".quenlow")) << value;
  }
  bind(ws_.string());
  sync_awareness_to_workspace(pool_, data_, "unknown-agent");
  EXPECT_TRUE(fs::is_directory(ws_ / ".quenlow" / "agents"));
  EXPECT_FALSE(fs::exists(workspace_agent_dir(ws_, "unknown-agent")));
}

TEST_F(MirrorsTest, AQuenlowFolderThatCannotBeMadeLogsOneWarning) {
  write_text(ws_ / ".quenlow", "in the way");
  bind(ws_.string());
  LogCapture capture({"quenlow::services::workspace"});
  sync_awareness_to_workspace(pool_, data_, kAgent);
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{
                "quenlow::services::workspace: ensure_quenlow_structure failed: Not a directory"});
}

TEST_F(MirrorsTest, MirrorsNeverWriteThroughALinkInTheWorkspace) {
  write_text(temp_.path() / "outside" / "soul.md", "not yours");
  fs::create_directories(ws_ / ".quenlow" / "agents");
  fs::create_directory_symlink(temp_.path() / "outside", ws_ / ".quenlow" / "agents" / kAgent);
  bind(ws_.string());
  sync_awareness_to_workspace(pool_, data_, kAgent);
  EXPECT_EQ(read_text(temp_.path() / "outside" / "soul.md"), "not yours");
  try {
    push_agent_mirrors(ws_, data_, kAgent, agent_files::workspace_key(ws_.native()));
    ADD_FAILURE();
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "Too many levels of symbolic links");
  }

  fs::remove(ws_ / ".quenlow" / "agents" / kAgent);
  fs::create_directories(mirror("x").parent_path());
  fs::create_symlink(temp_.path() / "outside" / "soul.md", mirror("soul.md"));
  sync_awareness_to_workspace(pool_, data_, kAgent);
  EXPECT_EQ(read_text(temp_.path() / "outside" / "soul.md"), "not yours");
  EXPECT_FALSE(fs::is_symlink(mirror("soul.md")));
  EXPECT_EQ(fs::file_size(mirror("soul.md")), 365u);
}

TEST_F(MirrorsTest, APullFillsOnlyMissingFilesFromNonBlankRegularMirrors) {
  const fs::path awareness = agent_files::agent_awareness_dir(data_, kAgent);
  write_text(awareness / "soul.md", "local soul");
  fs::remove(awareness / "agents.md");
  write_text(mirror("soul.md"), "workspace soul");
  write_text(mirror("agents.md"), "workspace handbook");
  write_text(workspace_agent_memory_path(ws_, kAgent), " \n\t");
  const std::string key = agent_files::workspace_key(ws_.native());

  pull_agent_mirrors(ws_, data_, kAgent, key);
  EXPECT_EQ(read_text(awareness / "soul.md"), "local soul");
  EXPECT_EQ(read_text(awareness / "agents.md"), "workspace handbook");
  EXPECT_FALSE(fs::exists(primary_memory(ws_)));

  write_text(workspace_agent_memory_path(ws_, kAgent), "workspace memory");
  write_text(primary_memory(ws_), std::string("\xff unreadable", 12));
  pull_agent_mirrors(ws_, data_, kAgent, key);
  EXPECT_EQ(read_text(primary_memory(ws_)), std::string("\xff unreadable", 12));
  fs::remove(primary_memory(ws_));
  pull_agent_mirrors(ws_, data_, kAgent, key);
  EXPECT_EQ(read_text(primary_memory(ws_)), "workspace memory");
}

TEST_F(MirrorsTest, APullNeverReadsThroughALink) {
  write_text(temp_.path() / "secret", "private key");
  fs::remove(agent_files::agent_awareness_dir(data_, kAgent) / "soul.md");
  fs::create_directories(mirror("x").parent_path());
  fs::create_symlink(temp_.path() / "secret", mirror("soul.md"));
  pull_agent_mirrors(ws_, data_, kAgent, agent_files::workspace_key(ws_.native()));
  EXPECT_FALSE(fs::exists(agent_files::agent_awareness_dir(data_, kAgent) / "soul.md"));
}

}  // namespace
}  // namespace quenlow::services::workspace
