#include "support/file/held_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/temp_dir.h"

namespace quenlow::file {
namespace {

namespace fs = std::filesystem;

class HeldFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(root() / "left") << "a leftover";
    fs::create_directory(root() / "left-folder");
    std::ofstream(root() / "held") << "being written";
    held_.reset(::open((root() / "held").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(try_hold(held_.get()));
    ASSERT_EQ(::mkfifo((root() / "pipe").c_str(), 0600), 0);
    fs::create_symlink("left", root() / "link");
  }

  const fs::path& root() const { return dir_.path(); }

  TempDir dir_;
  UniqueFd held_;
};

// Only a file or a folder that nobody holds is taken; a FIFO (never opened, so the call cannot
// wait for a writer), a link and what is gone are not, nor what a writer holds.
TEST_F(HeldFileTest, TakesOnlyAnUnheldFileOrFolder) {
  for (const auto& [name, taken] : std::vector<std::pair<std::string, bool>>{
           {"left", true},
           {"left-folder", true},
           {"held", false},
           {"pipe", false},
           {"link", false},
           {"missing", false},
       }) {
    EXPECT_EQ(take_unheld(root() / name).has_value(), taken) << name;
  }
}

TEST_F(HeldFileTest, WhatIsTakenStaysHeldUntilItsDescriptorCloses) {
  std::optional<UniqueFd> taken = take_unheld(root() / "left");
  ASSERT_TRUE(taken);
  EXPECT_FALSE(take_unheld(root() / "left"));
  taken.reset();
  EXPECT_TRUE(take_unheld(root() / "left"));
  held_.reset();
  EXPECT_TRUE(take_unheld(root() / "held"));
}

TEST_F(HeldFileTest, NamesOpenTellsWhetherTheNameStillNamesTheOpenFile) {
  const UniqueFd fd(::open((root() / "left").c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_TRUE(names_open(root() / "left", fd.get()));
  EXPECT_FALSE(names_open(root() / "link", fd.get()));  // a link to it is not its name
  fs::rename(root() / "left", root() / "moved");
  std::ofstream(root() / "left") << "another file";
  EXPECT_FALSE(names_open(root() / "left", fd.get()));
  EXPECT_TRUE(names_open(root() / "moved", fd.get()));
}

}  // namespace
}  // namespace quenlow::file
