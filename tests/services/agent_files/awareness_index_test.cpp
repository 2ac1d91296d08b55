#include "services/agent_files/awareness_index.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/file_time.h"
#include "core/scoped_env.h"
#include "db/test_support.h"
#include "services/agent_files/awareness_files.h"
#include "services/agent_files/error.h"
#include "services/agent_files/paths.h"
#include "support/json/json.h"
#include "support/json/value.h"

namespace quenlow::services::agent_files {
namespace {

namespace fs = std::filesystem;
using db::testing::read_text;
using db::testing::TempDir;
using db::testing::write_text;

class AwarenessIndexTest : public ::testing::Test {
 protected:
  AwarenessIndexTest() { ensure_awareness_files(temp_.path(), "a1"); }

  TempDir temp_;
  fs::path dir_ = agent_awareness_dir(temp_.path(), "a1");
};

TEST_F(AwarenessIndexTest, AFreshAgentHasNoIndexThenTwoFilesThenThree) {
  EXPECT_EQ(read_awareness_index_count(dir_), std::nullopt);
  EXPECT_EQ(rebuild_awareness_index(dir_), 2u);
  EXPECT_EQ(read_awareness_index_count(dir_), 2u);
  const json::Value index = json::parse(read_text(dir_ / "index_meta.json"));
  EXPECT_EQ(index["file_count"], 2);
  std::map<std::string, std::uint64_t> sizes;
  for (const auto& file : index["files"]) sizes[file["file"]] = file["size"];
  EXPECT_EQ(sizes, (std::map<std::string, std::uint64_t>{{"agents.md", 471}, {"soul.md", 365}}));
  EXPECT_EQ(read_text(dir_ / "index_meta.json").find(' '), std::string::npos);
  EXPECT_EQ(rebuild_awareness_index(dir_), 3u);
  EXPECT_EQ(read_awareness_index_count(dir_), 3u);
}

TEST_F(AwarenessIndexTest, SubfoldersAddTheirFilesAndLinksCountAsOneFile) {
  write_text(dir_ / "sub" / "note.md", "n");
  write_text(dir_ / "sub" / "other.md", "o");
  fs::create_directory(dir_ / "empty");
  write_text(temp_.path() / "big" / "1", "1");
  write_text(temp_.path() / "big" / "2", "2");
  fs::create_directory_symlink(temp_.path() / "big", dir_ / "linked");
  EXPECT_EQ(rebuild_awareness_index(dir_), 5u);
  const std::string index = read_text(dir_ / "index_meta.json");
  EXPECT_NE(index.find(R"({"file":"sub/note.md","size":1})"), std::string::npos) << index;
  EXPECT_NE(index.find(R"("file":"linked")"), std::string::npos) << index;
  // The folder's own files come before those of its subfolders.
  EXPECT_LT(index.find("soul.md"), index.find("sub/"));
}

TEST_F(AwarenessIndexTest, AStoredCountIsReadOnlyWhenItIsAWholeNumber) {
  const std::vector<std::pair<std::string, std::uint64_t>> cases = {
      {"[]", 0},
      {R"("text")", 0},
      {"{}", 0},
      {R"({"file_count":-1})", 0},
      {R"({"file_count":3.0})", 0},
      {R"({"file_count":3e0})", 0},
      {R"({"file_count":"7"})", 0},
      {R"({"file_count":7,"files":[]})", 7},
      {R"({"file_count":18446744073709551615})", 18446744073709551615u},
      {"", 0},
      {"{not json", 0},
  };
  for (const auto& [text, count] : cases) {
    write_text(dir_ / "index_meta.json", text);
    EXPECT_EQ(read_awareness_index_count(dir_), count) << text;
  }
  write_text(dir_ / "index_meta.json", std::string("\xff", 1));
  EXPECT_EQ(read_awareness_index_count(dir_), std::nullopt);
}

TEST_F(AwarenessIndexTest, StatsCountTheTemplatesAndShowLocalDates) {
  {
    const records::AwarenessIndexStats stats = awareness_stats(dir_);
    EXPECT_EQ(stats.file_count, 2u);
    EXPECT_EQ(stats.size, 836u);
    EXPECT_EQ(stats.path, dir_.string());
  }
  const ScopedTz tz("Asia/Shanghai");
  set_mtime(dir_ / "soul.md", utc_time(2026, 3, 6, 16, 30));    // 03-07 00:30 in Shanghai
  set_mtime(dir_ / "agents.md", utc_time(2026, 5, 21, 15, 0));  // 05-21 23:00 in Shanghai
  EXPECT_EQ(awareness_stats(dir_).range, "03-07 ~ 05-21");
  set_mtime(dir_ / "soul.md", utc_time(2026, 5, 21, 1, 0));
  EXPECT_EQ(awareness_stats(dir_).range, "05-21 ~ 05-21");
  fs::remove(dir_ / "soul.md");
  fs::remove(dir_ / "agents.md");
  EXPECT_EQ(awareness_stats(dir_).range, "");
}

TEST_F(AwarenessIndexTest, AFolderThatCannotBeWalkedFailsWithoutWriting) {
  try {
    rebuild_awareness_index(temp_.path() / "none");
    ADD_FAILURE();
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "No such file or directory");
  }
  EXPECT_FALSE(fs::exists(temp_.path() / "none"));
}

}  // namespace
}  // namespace quenlow::services::agent_files
