#include "services/agent_files/awareness_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/test_support.h"
#include "services/agent_files/dir_count.h"
#include "services/agent_files/error.h"
#include "services/agent_files/paths.h"
#include "services/agent_files/templates.h"

namespace quenlow::services::agent_files {
namespace {

namespace fs = std::filesystem;
using db::testing::read_text;
using db::testing::TempDir;
using db::testing::write_text;

std::string error_of(const fs::path& dir, std::string_view agent_id) {
  try {
    ensure_awareness_files(dir, agent_id);
  } catch (const Error& e) {
    return e.what();
  }
  return "<no error>";
}

TEST(PathsTest, AgentFoldersLiveBelowTheDataFolder) {
  const fs::path data = "/data";
  EXPECT_EQ(agent_dir(data, "a1"), fs::path("/data/agents/a1"));
  EXPECT_EQ(agent_awareness_dir(data, "a1"), fs::path("/data/agents/a1/awareness"));
  EXPECT_EQ(agent_memory_path(data, "a1", "0123456789abcdef"),
            fs::path("/data/agents/a1/memory/0123456789abcdef"));
  EXPECT_EQ(user_profile_path(data), fs::path("/data/user_profile.md"));
}

TEST(TemplatesTest, TemplatesAreTheBuiltInTexts) {
  ASSERT_EQ(kAwarenessTemplates.size(), 2u);
  EXPECT_EQ(kAwarenessTemplates[0].file, "soul.md");
  EXPECT_EQ(kAwarenessTemplates[0].content.size(), 365u);
  EXPECT_TRUE(
      kAwarenessTemplates[0].content.starts_with("# 协作风格\n\n> 定义我的沟通和协作方式。\n"));
  EXPECT_TRUE(
      kAwarenessTemplates[0].content.ends_with("- 执行过程中的小错误自行修复，不打扰用户。\n"));
  EXPECT_EQ(kAwarenessTemplates[1].file, "agents.md");
  EXPECT_EQ(kAwarenessTemplates[1].content.size(), 471u);
  EXPECT_TRUE(kAwarenessTemplates[1].content.ends_with("- 诚实：不虚构事实，不确定时明确说明。\n"));
  EXPECT_EQ(kUserProfileTemplate.size(), 181u);
  EXPECT_TRUE(kUserProfileTemplate.starts_with("# 用户画像\n\n"));
}

TEST(TemplatesTest, TitlesMatchExactNamesOnly) {
  struct Case {
    const char* file;
    const char* title;
  };
  for (const auto& [file, title] : std::vector<Case>{{"soul.md", "协作风格"},
                                                     {"agents.md", "工作手册"},
                                                     {"voice.md", "voice.md"},
                                                     {"Soul.md", "Soul.md"},
                                                     {"SOUL.md", "SOUL.md"},
                                                     {"", ""}}) {
    EXPECT_EQ(awareness_file_title(file), title) << file;
  }
}

TEST(EnsureAwarenessFilesTest, WritesMissingTemplatesAndTheProfileOnce) {
  TempDir temp;
  const auto data = temp.path() / "data";
  ensure_awareness_files(data, "agent-1");
  const auto dir = agent_awareness_dir(data, "agent-1");
  EXPECT_EQ(read_text(dir / "soul.md"), kAwarenessTemplates[0].content);
  EXPECT_EQ(read_text(dir / "agents.md"), kAwarenessTemplates[1].content);
  EXPECT_EQ(read_text(data / "user_profile.md"), kUserProfileTemplate);
  EXPECT_EQ(count_dir_files(data), 3u);

  // Existing entries of any kind are left alone; a deleted one comes back.
  write_text(dir / "soul.md", "");
  write_text(data / "user_profile.md", "mine");
  fs::remove(dir / "agents.md");
  ensure_awareness_files(data, "agent-1");
  EXPECT_EQ(read_text(dir / "soul.md"), "");
  EXPECT_EQ(read_text(dir / "agents.md"), kAwarenessTemplates[1].content);
  EXPECT_EQ(read_text(data / "user_profile.md"), "mine");
  EXPECT_FALSE(fs::exists(dir / "voice.md"));
  EXPECT_FALSE(fs::exists(dir / "index_meta.json"));

  fs::remove(dir / "soul.md");
  fs::create_directory(dir / "soul.md");
  EXPECT_EQ(error_of(data, "agent-1"), "<no error>");
  EXPECT_TRUE(fs::is_directory(dir / "soul.md"));
}

TEST(EnsureAwarenessFilesTest, TheFilesAndTheFoldersCreatedAreOwnerOnly) {
  TempDir temp;
  const fs::path data = temp.path() / "data";
  ensure_awareness_files(data, "a1");
  const auto mode_of = [](const fs::path& path) {
    return fs::symlink_status(path).permissions() & fs::perms::all;
  };
  for (const auto& folder : {data, data / "agents", agent_awareness_dir(data, "a1")}) {
    EXPECT_EQ(mode_of(folder), fs::perms::owner_all) << folder;
  }
  for (const auto& file : {agent_awareness_dir(data, "a1") / "soul.md", user_profile_path(data)}) {
    EXPECT_EQ(mode_of(file), fs::perms::owner_read | fs::perms::owner_write) << file;
  }
}

TEST(EnsureAwarenessFilesTest, FailsWithTheFirstErrorsText) {
  TempDir temp;
  write_text(temp.path() / "agents", "not a folder");
  EXPECT_EQ(error_of(temp.path(), "agent-1"), "Not a directory");

  const auto data = temp.path() / "data";
  fs::create_directories(agent_awareness_dir(data, "agent-2"));
  // A dangling link where the template goes: the write follows it into a missing folder.
  fs::create_symlink(temp.path() / "nowhere" / "soul.md",
                     agent_awareness_dir(data, "agent-2") / "soul.md");
  EXPECT_EQ(error_of(data, "agent-2"), "No such file or directory");
  EXPECT_FALSE(fs::exists(agent_awareness_dir(data, "agent-2") / "agents.md"));
}

TEST(EnsureAwarenessFilesTest, RefusesIdsThatAreNotOnePathComponent) {
  TempDir temp;
  for (const char* id : {"", ".", "..", "../escape", "a/b", "a\\b", "tab\there"}) {
    EXPECT_EQ(error_of(temp.path(), id), "智能体不存在") << id;
  }
  EXPECT_FALSE(fs::exists(temp.path() / "escape"));
  EXPECT_FALSE(fs::exists(temp.path() / "agents"));
  EXPECT_TRUE(is_plain_component("builtin-xiaoq"));
  EXPECT_TRUE(is_plain_component("0b0e5d5e-8d4f-4c4e-9a57-2f1f0c3e5e11"));
}

TEST(CountDirFilesTest, CountsFilesAtAnyDepthWithoutFollowingLinks) {
  TempDir temp;
  EXPECT_EQ(count_dir_files(temp.path() / "missing"), 0u);
  const auto root = temp.path() / "root";
  write_text(root / "a.md", "a");
  write_text(root / "b.md", "b");
  write_text(root / "sub" / "c.md", "c");
  fs::create_directories(root / "empty");
  EXPECT_EQ(count_dir_files(root), 3u);

  const auto big = temp.path() / "big";
  for (int i = 0; i < 5; ++i) write_text(big / (std::to_string(i) + ".md"), "x");
  fs::create_directory_symlink(big, root / "link");
  EXPECT_EQ(count_dir_files(root), 4u);
}

}  // namespace
}  // namespace quenlow::services::agent_files
