#include "support/file/read_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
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

// Whatever room the string has reserved (none, the file's size, less because the file grew since
// its size was taken, more), the whole file and nothing else arrives, up to the limit.
TEST_F(ReadFileTest, ReadsWholeWhateverRoomWasReserved) {
  std::string big;
  for (int i = 0; big.size() < 300 * 1024; ++i) big += "line " + std::to_string(i) + "\n";
  std::ofstream(root() / "big.txt", std::ios::binary) << big;
  struct Case {
    std::size_t reserved;
    std::size_t limit;
  };
  for (const Case c : {Case{0, kWholeFile}, Case{big.size(), kWholeFile}, Case{100, kWholeFile},
                       Case{5000, kWholeFile}, Case{big.size() + 9000, kWholeFile},
                       Case{big.size(), big.size() + 1}, Case{big.size(), 4097}, Case{0, 4095},
                       Case{0, 70 * 1024}}) {
    const OpenedFile file = open_file(root() / "big.txt");
    ASSERT_TRUE(file);
    std::string out;
    out.reserve(c.reserved);
    EXPECT_EQ(read_up_to(file.fd.get(), out, c.limit), 0);
    EXPECT_EQ(out, big.substr(0, c.limit)) << c.reserved << " reserved, limit " << c.limit;
  }
  // A pipe, whose reads give a few bytes at a time.
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  std::thread writer([&] {
    for (std::size_t at = 0; at < big.size(); at += 1000) {
      const std::string_view piece = std::string_view(big).substr(at, 1000);
      ASSERT_EQ(::write(ends[1], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    }
    ::close(ends[1]);
  });
  std::string out;
  EXPECT_EQ(read_up_to(ends[0], out), 0);
  writer.join();
  ::close(ends[0]);
  EXPECT_EQ(out, big);
}

}  // namespace
}  // namespace quenlow::file
