// The awareness bundle and the memory recall against a temp data folder and database.
#include "services/agent/run/awareness_bundle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "db/init/init_db.h"
#include "db/queries.h"
#include "db/test_support.h"
#include "services/agent/run/memory_recall.h"
#include "services/agent_files/awareness_files.h"
#include "services/agent_files/paths.h"
#include "services/agent_files/templates.h"
#include "services/agent_files/workspace_key.h"

namespace quenlow::services::agent {
namespace {

namespace fs = std::filesystem;
using db::testing::write_text;

// The agent that load() ends up with when the id it is given is blank or is not a single path
// component; its awareness folder is the default for the helpers below.
constexpr std::string_view kBuiltin = "builtin-xiaoq";

// Gives each test its own data folder, a database opened on that folder and a separate workspace,
// so files and rows written by one test can't show up in another.
class AwarenessBundleTest : public ::testing::Test {
 protected:
  // The tests insert no agent row themselves, so the built-in row that some of them read must come
  // from init_db. The awareness folder is created here so that a test can write files into it
  // straight away.
  AwarenessBundleTest() : pool_(db::init::init_db(data_.path())) {
    fs::create_directories(awareness());
  }

  fs::path awareness(std::string_view agent = kBuiltin) const {
    return agent_files::agent_awareness_dir(data_.path(), agent);
  }
  // The path depends on both the agent and the key derived from the workspace path. load() passes
  // the same workspace_, which is how a text written here is found again; a different workspace
  // path would select another memory.
  fs::path memory_file(std::string_view agent = kBuiltin) const {
    return agent_files::agent_memory_path(data_.path(), agent,
                                          agent_files::workspace_key(workspace_.path().native())) /
           "memory.md";
  }
  void write_memory(std::string_view text, std::string_view agent = kBuiltin) const {
    fs::create_directories(memory_file(agent).parent_path());
    write_text(memory_file(agent), text);
  }
  // Reads the whole row, changes one field and writes the row back, so the name, style and prompt
  // stay as they were. The row is dereferenced unchecked and must exist.
  void set_memory_enabled(bool enabled) const {
    db::Agent agent = *db::queries::get_agent(pool_, kBuiltin);
    agent.memory_enabled = enabled;
    db::queries::update_agent(pool_, agent);
  }
  // Without an argument the id is empty, which selects the built-in agent.
  AwarenessBundle load(std::string_view agent_id = "") const {
    return load_awareness_bundle(data_.path(), pool_, agent_id, workspace_.path());
  }

  // The order of these members matters: the constructor opens pool_ from data_.path(), so data_
  // has to be declared first. Destruction runs in reverse, so the pool goes before the folder it
  // lives in.
  db::testing::TempDir data_;
  db::testing::TempDir workspace_;
  db::Pool pool_;
};

std::vector<std::string> labels(const AwarenessBundle& bundle) {
  std::vector<std::string> out;
  for (const prompt::ContextFile& file : bundle.awareness_files) out.push_back(file.label);
  return out;
}

// Seven entries go in and three come out. The two known Markdown files appear under titles and
// index_meta.json under its own file name, while blank text, text that is not UTF-8, a folder and
// a pipe are left out.
TEST_F(AwarenessBundleTest, EveryReadableFileOfTheAwarenessFolderIsATitledEntry) {
  write_text(awareness() / "soul.md", "soul text\n");
  write_text(awareness() / "agents.md", "handbook");
  write_text(awareness() / "index_meta.json", "{}");
  write_text(awareness() / "blank.md", " \n\t");
  // A lone 0xE9 byte is "é" in Latin-1 but an incomplete sequence in UTF-8.
  write_text(awareness() / "latin1.md", "caf\xe9");
  fs::create_directory(awareness() / "folder");
  // Opening a FIFO for reading normally blocks until a writer appears, and there is none here. A
  // loader that opened every name ending in .md would hang this test.
  ASSERT_EQ(::mkfifo((awareness() / "pipe.md").c_str(), 0600), 0);

  const AwarenessBundle bundle = load();
  std::vector<std::string> titles = labels(bundle);
  // Sorted so that the check does not depend on the order in which the folder is listed. In byte
  // order the ASCII name comes before the Chinese titles.
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"index_meta.json", "协作风格", "工作手册"}));
  for (const prompt::ContextFile& file : bundle.awareness_files) {
    if (file.label == "协作风格") {
      EXPECT_EQ(file.content, "soul text\n");  // untrimmed
    }
  }
}

TEST_F(AwarenessBundleTest, ANonBlankClaudeFileComesAfterTheAwarenessFiles) {
  write_text(awareness() / "soul.md", "soul");
  write_text(workspace_.path() / "CLAUDE.md", "rules");
  EXPECT_EQ(labels(load()), (std::vector<std::string>{"协作风格", "外部兼容指引"}));
  // The file still exists, so the entry disappears because its text is only whitespace.
  write_text(workspace_.path() / "CLAUDE.md", "  \n");
  EXPECT_EQ(labels(load()), (std::vector<std::string>{"协作风格"}));
}

TEST_F(AwarenessBundleTest, TheAgentRowGivesPersonaStyleAndTheMemorySwitch) {
  // An id made of spaces counts as no id, so the values below come from the built-in agent's row.
  const AwarenessBundle bundle = load("   ");
  EXPECT_EQ(bundle.agent_id, "builtin-xiaoq");
  EXPECT_EQ(bundle.name, "小Q");
  EXPECT_EQ(bundle.style_preset, "balanced");
  EXPECT_TRUE(bundle.memory_enabled);
  EXPECT_NE(bundle.system_prompt.find("你是小Q"), std::string::npos);
}

// No row exists for agent-7, yet its id is kept and memory counts as enabled, so its own memory
// file is read. The profile lies directly in the data folder and does not depend on the agent.
TEST_F(AwarenessBundleTest, AnAgentWithoutARowHasEmptyTextsAndReadsItsMemory) {
  write_memory("remember", "agent-7");
  write_text(data_.path() / "user_profile.md", "profile");
  const AwarenessBundle bundle = load("agent-7");
  EXPECT_EQ(bundle.agent_id, "agent-7");
  EXPECT_EQ(bundle.name, "");
  EXPECT_EQ(bundle.system_prompt, "");
  EXPECT_TRUE(bundle.memory_enabled);
  EXPECT_EQ(bundle.memory, "remember");
  EXPECT_EQ(bundle.user_profile, "profile");
}

TEST_F(AwarenessBundleTest, AnIdThatIsNotOnePathComponentIsTheBuiltInAgent) {
  // agents/../evil/awareness would be {data}/evil/awareness.
  fs::create_directories(data_.path() / "evil" / "awareness");
  write_text(data_.path() / "evil" / "awareness" / "soul.md", "EVIL");
  write_text(awareness() / "soul.md", "builtin soul");
  // Each id either contains a separator or is a dot name. The list size of one shows that nothing
  // from the evil folder was added beside the built-in file.
  for (const std::string id : {"../evil", "a/b", ".", ".."}) {
    const AwarenessBundle bundle = load(id);
    EXPECT_EQ(bundle.agent_id, "builtin-xiaoq") << id;
    ASSERT_EQ(bundle.awareness_files.size(), 1U) << id;
    EXPECT_EQ(bundle.awareness_files[0].content, "builtin soul") << id;
  }
}

// The built-in agent's row has memory on, but without a data folder that row does not count: even
// the agent id stays empty.
TEST_F(AwarenessBundleTest, NoDataFolderGivesTheEmptyBundleWithMemoryOff) {
  const AwarenessBundle bundle =
      load_awareness_bundle(std::nullopt, pool_, "builtin-xiaoq", workspace_.path());
  EXPECT_EQ(bundle.agent_id, "");
  EXPECT_FALSE(bundle.memory_enabled);
  EXPECT_TRUE(bundle.awareness_files.empty());
  // Memory being off produces a notice of its own, whereas enabled memory with nothing in it gives
  // no notice at all.
  const std::optional<MemoryRecall> recall = memory_recall_notice(bundle);
  ASSERT_TRUE(recall);
  EXPECT_EQ(recall->text, "跨对话记忆已关闭：本轮仅使用当前对话上下文");
}

TEST_F(AwarenessBundleTest, TheRecallCountsTheMemoryInCharacters) {
  // 1 234 characters, 3 702 bytes.
  std::string memory;
  // Each of these characters takes three bytes in UTF-8, so a notice built from the byte length
  // would fail the check below.
  for (int index = 0; index < 1234; ++index) memory += "记";
  write_memory(memory);
  const std::optional<MemoryRecall> recall = memory_recall_notice(load());
  ASSERT_TRUE(recall);
  EXPECT_EQ(recall->title, "记忆调取");
  EXPECT_EQ(recall->text, "已调取：中期记忆 1234 字符");

  // The profile is added after the memory in the same notice, with its own count of 2.
  write_text(data_.path() / "user_profile.md", "ab");
  EXPECT_EQ(memory_recall_notice(load())->text, "已调取：中期记忆 1234 字符、用户画像 2 字符");
}

TEST_F(AwarenessBundleTest, BlankOrMissingMemoriesGiveNoRecall) {
  // One source is blank and the other is missing. Both must become an empty optional, so that no
  // notice announces a count of a few spaces or of zero.
  write_memory(" \n");
  const AwarenessBundle bundle = load();
  EXPECT_FALSE(bundle.memory);
  EXPECT_FALSE(bundle.user_profile);
  EXPECT_FALSE(memory_recall_notice(bundle));
}

// The profile that set-up writes is the template: nothing is known of the user yet, so no run
// announces recalling it; once edited it counts.
TEST_F(AwarenessBundleTest, AProfileThatIsStillTheTemplateIsNoProfile) {
  agent_files::ensure_awareness_files(data_.path(), kBuiltin);
  // Makes sure that set-up really wrote the template; otherwise the missing profile below could
  // simply mean a missing file.
  ASSERT_EQ(db::testing::read_text(data_.path() / "user_profile.md"),
            agent_files::kUserProfileTemplate);
  AwarenessBundle bundle = load();
  EXPECT_FALSE(bundle.user_profile);
  EXPECT_FALSE(memory_recall_notice(bundle));
  // Extra line breaks around the template don't count as an edit, so the comparison must ignore
  // them.
  write_text(data_.path() / "user_profile.md",
             "\n" + std::string(agent_files::kUserProfileTemplate) + "\n\n");
  EXPECT_FALSE(load().user_profile);
  // One added line is enough to turn the whole file into a real profile.
  write_text(data_.path() / "user_profile.md",
             std::string(agent_files::kUserProfileTemplate) + "- 生日：5 月\n");
  bundle = load();
  EXPECT_TRUE(bundle.user_profile);
  EXPECT_TRUE(memory_recall_notice(bundle));
}

// Both files hold text, so the empty optionals can only come from the switch in the agent's row.
TEST_F(AwarenessBundleTest, MemoryOffReadsNoMemoryAndSaysSo) {
  write_memory("remember");
  write_text(data_.path() / "user_profile.md", "profile");
  set_memory_enabled(false);
  const AwarenessBundle bundle = load();
  EXPECT_FALSE(bundle.memory);
  EXPECT_FALSE(bundle.user_profile);
  EXPECT_EQ(memory_recall_notice(bundle)->text, "跨对话记忆已关闭：本轮仅使用当前对话上下文");
}

}  // namespace
}  // namespace quenlow::services::agent
