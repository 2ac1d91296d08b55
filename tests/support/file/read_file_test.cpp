#include "support/file/read_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/temp_dir.h"

namespace quenlow::file {
namespace {

namespace fs = std::filesystem;

class ReadFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(root() / "note.txt", std::ios::binary) << "hello\nworld\n";
    fs::create_directory(root() / "folder");
    fs::create_symlink("note.txt", root() / "link.txt");
    ASSERT_EQ(::mkfifo((root() / "pipe").c_str(), 0600), 0);
  }

  const fs::path& root() const { return dir_.path(); }

  TempDir dir_;
};

struct OpenCase {
  std::string name;
  OpenOptions options;
  int error;
  std::string bytes;
};

TEST_F(ReadFileTest, WhatOpensAndWhatIsRefused) {
  const OpenOptions no_links{.follow_links = false};
  const std::vector<OpenCase> cases = {
      {"note.txt", {}, 0, "hello\nworld\n"},
      {"link.txt", {}, 0, "hello\nworld\n"},
      {"link.txt", no_links, ELOOP, ""},
      {"missing.txt", {}, ENOENT, ""},
      {"folder", {}, EISDIR, ""},
      // Refused at once: no writer is waited for.
      {"pipe", {}, kNotRegularFile, ""},
      {"pipe", no_links, kNotRegularFile, ""},
  };
  for (const OpenCase& c : cases) {
    const FileRead read = read_file(root() / c.name, c.options);
    EXPECT_EQ(read.error, c.error) << c.name;
    EXPECT_EQ(static_cast<bool>(read), c.error == 0) << c.name;
    EXPECT_EQ(read.bytes, c.bytes) << c.name;
  }
}

TEST_F(ReadFileTest, StopsAtTheByteLimit) {
  EXPECT_EQ(read_file(root() / "note.txt", {}, 0).bytes, "");
  EXPECT_EQ(read_file(root() / "note.txt", {}, 5).bytes, "hello");
  EXPECT_EQ(read_file(root() / "note.txt", {}, 12).bytes, "hello\nworld\n");
  EXPECT_EQ(read_file(root() / "note.txt", {}, 100).bytes, "hello\nworld\n");

  // Larger than one read chunk.
  const std::string big(200 * 1024 + 7, 'x');
  std::ofstream(root() / "big.txt", std::ios::binary) << big;
  EXPECT_EQ(read_file(root() / "big.txt").bytes, big);
  EXPECT_EQ(read_file(root() / "big.txt", {}, 70 * 1024).bytes.size(), 70u * 1024);
}

TEST_F(ReadFileTest, ReadsByNameInsideAnOpenFolder) {
  const UniqueFd folder(::open(root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder);
  EXPECT_EQ(read_file_at(folder.get(), "note.txt").bytes, "hello\nworld\n");
  EXPECT_EQ(read_file_at(folder.get(), "link.txt", {.follow_links = false}).error, ELOOP);
  EXPECT_EQ(read_file_at(folder.get(), "pipe").error, kNotRegularFile);

  const OpenedFile file = open_file_at(folder.get(), "note.txt");
  ASSERT_TRUE(file);
  EXPECT_EQ(file.info.st_size, 12);
  std::string out = ">";
  EXPECT_EQ(read_up_to(file.fd.get(), out, 4), 0);
  EXPECT_EQ(out, ">hel");
}

}  // namespace
}  // namespace quenlow::file
