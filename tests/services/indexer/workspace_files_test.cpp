/*
 * Builds small folder trees on disk and checks which files a workspace walk picks up and what it
 * reports about them. Many tests write files through the fixture and compare the sorted relative
 * paths. Others look at content, size or modification time, or set up links, permissions and a
 * pipe. The listing and the single-file read are compared on the same file, whose path and stamp
 * must agree.
 */
#include "services/indexer/workspace_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/temp_dir.h"
#include "db/test_support.h"

namespace quenlow::services::indexer {
namespace {

namespace fs = std::filesystem;
using db::testing::write_text;

class CollectionTest : public ::testing::Test {
 protected:
  CollectionTest() { fs::create_directories(root()); }

  fs::path root() const { return dir_.path() / "ws"; }
  void write(const std::string& relative, std::string_view content) {
    write_text(root() / relative, content);
  }
  // The relative paths collected, sorted.
  std::vector<std::string> collected() const {
    std::vector<std::string> names;
    const std::string prefix = root().string() + "/";
    for (const WorkspaceFile& file : collect_workspace_files(root().string())) {
      // The prefix must hold before it is cut off, or substr would return the wrong part of the
      // path.
      EXPECT_TRUE(file.path.starts_with(prefix)) << file.path;
      names.push_back(file.path.substr(prefix.size()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
};

TEST_F(CollectionTest, SizeLimitIsAMillionBytes) {
  write("exact.txt", std::string(1'000'000, 'a'));
  write("over.txt", std::string(1'000'001, 'a'));
  EXPECT_EQ(collected(), std::vector<std::string>{"exact.txt"});
}

TEST_F(CollectionTest, ANulInTheFirst8192BytesMarksABinaryFile) {
  // Index 8191 is the last byte of the first 8192, and index 8192 lies just past them, so the two
  // files mark both sides of the limit.
  std::string at_8191(9000, 'a');
  at_8191[8191] = '\0';
  std::string at_8192(9000, 'a');
  at_8192[8192] = '\0';
  write("binary.dat", at_8191);
  write("text.dat", at_8192);
  // The explicit length keeps the bytes after the NUL; without it the literal would end at "ab".
  write("short.dat", std::string("ab\0cd", 5));
  EXPECT_EQ(collected(), std::vector<std::string>{"text.dat"});
}

TEST_F(CollectionTest, OnlyValidUtf8TextThatIsNotBlank) {
  // 0xE9 starts a three-byte sequence in UTF-8, but a space follows, so the file is not valid.
  write("latin1.txt", "caf\xe9 cr\xe8me");
  write("bom.txt", "\xEF\xBB\xBFhello");
  // Ends in U+3000, the ideographic space, so blank means Unicode white space and not ASCII alone.
  write("blank.txt", "  \n\t\r\n \xE3\x80\x80");
  write("empty.txt", "");
  write("chinese.md", "中文");
  EXPECT_EQ(collected(), (std::vector<std::string>{"bom.txt", "chinese.md"}));
  for (const WorkspaceFile& file : collect_workspace_files(root().string())) {
    if (file.path.ends_with("bom.txt")) {
      EXPECT_EQ(file.content, "\xEF\xBB\xBFhello");
    }
  }
}

TEST_F(CollectionTest, HiddenEntriesAndEverythingBelowThemAreSkipped) {
  write(".env", "SECRET=1");
  write(".quenlow/agents/a.md", "mirror");
  write(".git/config", "[core]");
  write("src/.cache/x.txt", "cached");
  write("src/main.rs", "fn main() {}");
  EXPECT_EQ(collected(), std::vector<std::string>{"src/main.rs"});
}

// The rule on hidden names applies to entries below the starting folder, not to the folder the
// caller names.
TEST_F(CollectionTest, AHiddenWorkspaceFolderItselfIsWalked) {
  write_text(dir_.path() / ".hidden-ws/a.txt", "a");
  const auto files = collect_workspace_files((dir_.path() / ".hidden-ws").string());
  ASSERT_EQ(files.size(), 1U);
  EXPECT_EQ(files[0].path, (dir_.path() / ".hidden-ws/a.txt").string());
}

// Following the links would report the same target under link.txt and linked-folder/target.txt as
// well.
TEST_F(CollectionTest, SymbolicLinksAreNeitherFollowedNorCollected) {
  write("real/target.txt", "target");
  fs::create_symlink(root() / "real/target.txt", root() / "link.txt");
  fs::create_directory_symlink(root() / "real", root() / "linked-folder");
  EXPECT_EQ(collected(), std::vector<std::string>{"real/target.txt"});
}

TEST_F(CollectionTest, GitignoreCountsOnlyInsideARepository) {
  write(".gitignore", "ignored.txt\n");
  // Unlike .gitignore, this file counts without a repository, so its entry is missing from both
  // results.
  write(".ignore", "also-ignored.txt\n");
  write("ignored.txt", "x");
  write("also-ignored.txt", "x");
  write("kept.txt", "x");
  EXPECT_EQ(collected(), (std::vector<std::string>{"ignored.txt", "kept.txt"}));
  // An empty .git folder is enough to make the .gitignore rules count.
  fs::create_directories(root() / ".git");
  EXPECT_EQ(collected(), std::vector<std::string>{"kept.txt"});
}

TEST_F(CollectionTest, NoBuiltInListOfSkippedFolders) {
  write("node_modules/pkg/index.js", "module.exports = 1;");
  write("target/debug/build.log", "compiling");
  EXPECT_EQ(collected(),
            (std::vector<std::string>{"node_modules/pkg/index.js", "target/debug/build.log"}));
}

TEST_F(CollectionTest, ModificationTimesAsDecimalSecondsAndEmptyBefore1970) {
  write("now.txt", "n");
  write("old.txt", "o");
  // utimensat takes the access time first and the modification time second. The half second must
  // vanish from the stamp, not round it up.
  const struct timespec times[2] = {{1'700'000'000, 500'000'000}, {1'700'000'000, 500'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (root() / "now.txt").c_str(), times, 0), 0);
  // One day before the epoch; such a time gives an empty stamp, not a negative number.
  const struct timespec before[2] = {{-86'400, 0}, {-86'400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (root() / "old.txt").c_str(), before, 0), 0);
  std::vector<WorkspaceFile> files = collect_workspace_files(root().string());
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.path < b.path; });
  ASSERT_EQ(files.size(), 2U);
  EXPECT_EQ(files[0].mtime, "1700000000");
  EXPECT_EQ(files[1].mtime, "");
}

// The listing walks as the collection does but opens nothing: a file that is not text is listed
// (reading decides), one over the size limit is not; each stamp matches the read's.
TEST_F(CollectionTest, TheListingStampsFilesWithoutReadingThem) {
  write("a/text.txt", "alpha");
  write("binary.dat", std::string("ab\0cd", 5));
  write(".hidden/h.txt", "h");
  write("over.txt", std::string(1'000'001, 'a'));
  const struct timespec times[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (root() / "a/text.txt").c_str(), times, 0), 0);
  std::vector<ListedFile> listed = list_workspace_files(root().string());
  std::sort(listed.begin(), listed.end(),
            [](const auto& a, const auto& b) { return a.path < b.path; });
  ASSERT_EQ(listed.size(), 2U);
  EXPECT_EQ(listed[0].path, root().string() + "/a/text.txt");
  EXPECT_EQ(listed[0].mtime, "1700000000");
  EXPECT_EQ(listed[0].size, 5);
  EXPECT_EQ(listed[1].path, root().string() + "/binary.dat");

  const std::optional<WorkspaceFile> read = read_workspace_file(listed[0].path);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->path, listed[0].path);
  EXPECT_EQ(read->mtime, listed[0].mtime);
  EXPECT_EQ(read->content, "alpha");
  EXPECT_FALSE(read_workspace_file(listed[1].path).has_value());
  EXPECT_FALSE(read_workspace_file((root() / "missing.txt").string()).has_value());
}

TEST_F(CollectionTest, PathsKeepTheWorkspaceTextAndRepeatExactly) {
  write("a/b.txt", "b");
  // The added slash must not be doubled: the path reads root/a/b.txt in either case.
  const auto with_slash = collect_workspace_files(root().string() + "/");
  ASSERT_EQ(with_slash.size(), 1U);
  EXPECT_EQ(with_slash[0].path, root().string() + "/a/b.txt");
  const auto first = collect_workspace_files(root().string());
  const auto second = collect_workspace_files(root().string());
  ASSERT_EQ(first.size(), 1U);
  ASSERT_EQ(second.size(), 1U);
  EXPECT_EQ(first[0].path, second[0].path);
  EXPECT_EQ(first[0].mtime, second[0].mtime);
}

TEST_F(CollectionTest, AMissingOrUnreadableFolderGivesNothing) {
  EXPECT_TRUE(collect_workspace_files((dir_.path() / "missing").string()).empty());
  EXPECT_TRUE(collect_workspace_files("").empty());
  write("locked/a.txt", "a");
  write("open.txt", "o");
  write("unreadable.txt", "u");
  fs::permissions(root() / "unreadable.txt", fs::perms::none);
  fs::permissions(root() / "locked", fs::perms::none);
  const bool root_user = ::geteuid() == 0;  // root reads everything anyway
  const std::vector<std::string> names = collected();
  // Names were collected while the rights were off. They come back now because a folder without
  // them could not be emptied afterwards; unreadable.txt needs no such step, as deleting a file
  // depends on the rights of its folder.
  fs::permissions(root() / "locked", fs::perms::owner_all);
  if (!root_user) {
    EXPECT_EQ(names, std::vector<std::string>{"open.txt"});
  }
}

TEST_F(CollectionTest, AFifoNeverBlocksTheWalk) {
  // Opening a FIFO for reading normally waits until some process opens it for writing. Nobody does
  // here, so a walk that opened it plainly would hang and the test would not end.
  ASSERT_EQ(::mkfifo((root() / "pipe").c_str(), 0600), 0);
  write("a.txt", "a");
  EXPECT_EQ(collected(), std::vector<std::string>{"a.txt"});
}

}  // namespace
}  // namespace quenlow::services::indexer
