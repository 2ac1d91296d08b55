// The data folder's lock against util-linux's flock(1), a program that takes the same lock.
#include "app/data_folder_lock.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace quenlow::app {
namespace {

namespace fs = std::filesystem;

// Starts `args` (found on PATH); its process id.
pid_t spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  EXPECT_EQ(::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  return pid;
}

int exit_status(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether another program can take the lock of `file` at once.
bool free_for_another_program(const fs::path& file) {
  return exit_status(spawn(
             {"flock", "--nonblock", "--conflict-exit-code", "7", file.native(), "true"})) == 0;
}

class DataFolderLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "data_lock_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    data_ = root_ / "new" / "data";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  fs::path data_;  // missing until a lock makes it
};

TEST_F(DataFolderLockTest, OneHolderAtATime) {
  std::optional<DataFolderLock> lock = DataFolderLock::try_acquire(data_);
  ASSERT_TRUE(lock);
  const fs::path file = data_ / kDataFolderLockName;
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);
  EXPECT_FALSE(DataFolderLock::try_acquire(data_));
  EXPECT_FALSE(free_for_another_program(file));
  lock.reset();
  EXPECT_TRUE(free_for_another_program(file));
  EXPECT_TRUE(DataFolderLock::try_acquire(data_));
}

TEST_F(DataFolderLockTest, AChildProcessNeverHoldsIt) {
  std::optional<DataFolderLock> lock = DataFolderLock::try_acquire(data_);
  ASSERT_TRUE(lock);
  const pid_t child = spawn({"sleep", "30"});
  lock.reset();
  EXPECT_TRUE(free_for_another_program(data_ / kDataFolderLockName));
  ::kill(child, SIGKILL);
  exit_status(child);
}

TEST_F(DataFolderLockTest, AFolderThatCannotBeMadeIsAnError) {
  fs::create_directories(root_);
  { std::ofstream(root_ / "file") << "x"; }
  EXPECT_THROW(DataFolderLock::try_acquire(root_ / "file" / "data"), std::runtime_error);
}

}  // namespace
}  // namespace quenlow::app
