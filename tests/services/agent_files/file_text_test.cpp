#include "services/agent_files/file_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "db/test_support.h"
#include "services/agent_files/error.h"
#include "services/agent_files/folder_handle.h"

namespace quenlow::services::agent_files {
namespace {

namespace fs = std::filesystem;
using db::testing::read_text;
using db::testing::TempDir;
using db::testing::write_text;

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

std::size_t entries_in(const fs::path& dir) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++count;
  return count;
}

std::string write_error(const fs::path& path) {
  try {
    write_file(path, "x");
  } catch (const Error& error) {
    return error.what();
  }
  return "<no error>";
}

TEST(FileTextTest, AWriteReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  TempDir temp;
  const fs::path file = temp.path() / "memory.md";
  write_file(file, "first version, longer");
  EXPECT_EQ(mode_of(file), 0600u);
  write_file(file, "second");
  EXPECT_EQ(read_text(file), "second");
  EXPECT_EQ(entries_in(temp.path()), 1u);
  ::chmod(file.c_str(), 0640);
  write_file(file, "third");
  EXPECT_EQ(mode_of(file), 0640u);
}

TEST(FileTextTest, AWriteThroughALinkReachesItsTargetAndKeepsTheLink) {
  TempDir temp;
  write_text(temp.path() / "real" / "soul.md", "old");
  fs::create_directory_symlink("real", temp.path() / "linked");
  fs::create_symlink("linked/soul.md", temp.path() / "linked-file");
  write_file(temp.path() / "linked-file", "new");
  EXPECT_TRUE(fs::is_symlink(temp.path() / "linked-file"));
  EXPECT_EQ(read_text(temp.path() / "real" / "soul.md"), "new");
}

TEST(FileTextTest, FailedWritesLeaveTheOldContent) {
  TempDir temp;
  fs::create_directory(temp.path() / "soul.md");
  EXPECT_EQ(write_error(temp.path() / "soul.md"), "Is a directory");
  EXPECT_EQ(write_error(temp.path() / "missing" / "soul.md"), "No such file or directory");
  const fs::path file = temp.path() / "kept.md";
  write_text(file, "kept");
  ::chmod(temp.path().c_str(), 0500);
  if (::geteuid() != 0) {
    EXPECT_EQ(write_error(file), "Permission denied");
  }
  ::chmod(temp.path().c_str(), 0700);
  EXPECT_EQ(read_text(file), "kept");
}

TEST(FileTextTest, ANewFileIsWrittenOnlyWhereNothingIs) {
  TempDir temp;
  const fs::path file = temp.path() / "soul.md";
  EXPECT_TRUE(write_new_file(file, "pulled"));
  EXPECT_FALSE(write_new_file(file, "again"));
  EXPECT_EQ(read_text(file), "pulled");
  fs::create_symlink("nowhere", temp.path() / "dangling.md");
  EXPECT_FALSE(write_new_file(temp.path() / "dangling.md", "x"));
  EXPECT_TRUE(fs::is_symlink(temp.path() / "dangling.md"));
  EXPECT_EQ(entries_in(temp.path()), 2u);
}

TEST(FileTextTest, ReadsTellUnreadableTextApart) {
  TempDir temp;
  write_text(temp.path() / "bad.md", std::string("ok \xff", 4));
  EXPECT_EQ(read_utf8_file(temp.path() / "bad.md"), std::nullopt);
  try {
    read_text_file(temp.path() / "bad.md");
    ADD_FAILURE();
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "stream did not contain valid UTF-8");
  }
  try {
    read_text_file(temp.path() / "none.md");
    ADD_FAILURE();
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "No such file or directory");
  }
}

TEST(FolderHandleTest, NeverFollowsALinkBelowTheFolder) {
  TempDir temp;
  write_text(temp.path() / "outside" / "secret", "secret");
  fs::create_directory(temp.path() / "ws");
  fs::create_directory_symlink(temp.path() / "outside", temp.path() / "ws" / "linked");
  fs::create_symlink(temp.path() / "outside" / "secret", temp.path() / "ws" / "soul.md");
  const FolderHandle ws = FolderHandle::open(temp.path() / "ws");

  EXPECT_EQ(ws.kind("linked"), EntryKind::kLink);
  EXPECT_FALSE(ws.try_child("linked", true).has_value());
  try {
    ws.child("linked", true);
    ADD_FAILURE();
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Too many levels of symbolic links");
  }
  EXPECT_EQ(ws.read_regular_text("soul.md"), std::nullopt);
  ws.replace_file("soul.md", "mirror");
  EXPECT_EQ(ws.kind("soul.md"), EntryKind::kRegular);
  EXPECT_EQ(read_text(temp.path() / "outside" / "secret"), "secret");
  EXPECT_EQ(ws.read_regular_text("soul.md"), "mirror");
  EXPECT_EQ(ws.child("made", true).kind("x"), EntryKind::kMissing);
  EXPECT_EQ(mode_of(temp.path() / "ws" / "made"), 0700u);
}

}  // namespace
}  // namespace quenlow::services::agent_files
