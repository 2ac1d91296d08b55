/*
 * Checks that one instance at a time holds a folder and that a later start hands its arguments and
 * working directory to the holder over a Unix socket. try_acquire takes the folder, serve then
 * delivers incoming starts to a callback, and forward_to_running_instance plays the later start,
 * with a limit on its wait. Both sides live in one process here. Received collects the delivered
 * starts under a mutex, since the callback may run on another thread.
 */
#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "support/wait_limit.h"

namespace quenlow::app {
namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so it needs a writable buffer, and pattern holds the
    // real folder name afterwards.
    std::string pattern = ::testing::TempDir() + "instance_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Collects the starts a served lock receives.
  struct Received {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<SecondStart> starts;

    void add(SecondStart start) {
      std::lock_guard lock(mutex);
      starts.push_back(std::move(start));
      arrived.notify_all();
    }
    bool wait_for(std::size_t count) {
      std::unique_lock lock(mutex);
      // The condition is tested before waiting, so starts that arrived earlier count and a
      // spurious wake-up does not. The result is false if the limit passes first.
      return arrived.wait_for(lock, kWaitLimit, [&] { return starts.size() >= count; });
    }
  };

  std::filesystem::path dir_;
};

TEST_F(SingleInstanceTest, ALaterStartHandsItsArgumentsToTheRunningInstance) {
  auto lock = InstanceLock::try_acquire(dir_);
  ASSERT_TRUE(lock);
  // The folder is refused even to the same process while the first lock is alive.
  EXPECT_FALSE(InstanceLock::try_acquire(dir_));
  Received received;
  lock->serve([&](SecondStart start) { received.add(std::move(start)); });
  forward_to_running_instance(dir_, {{"/bin/quenlow", "quenlow://auth?t=1"}, "/work"}, kWaitLimit);
  forward_to_running_instance(dir_, {{"/bin/quenlow"}, "/"}, kWaitLimit);
  ASSERT_TRUE(received.wait_for(2));
  // The list is read without the mutex because both starts have arrived and no third one is sent.
  // The checks by position rely on delivery in the order of the two calls.
  EXPECT_EQ(received.starts[0].args,
            (std::vector<std::string>{"/bin/quenlow", "quenlow://auth?t=1"}));
  EXPECT_EQ(received.starts[0].cwd, "/work");
  EXPECT_EQ(received.starts[1].args, (std::vector<std::string>{"/bin/quenlow"}));
}

TEST_F(SingleInstanceTest, AStartBeforeServingWaitsInTheQueue) {
  auto lock = InstanceLock::try_acquire(dir_);
  ASSERT_TRUE(lock);
  Received received;
  // The hand-over may block until it is served, so it gets its own thread; called directly, it
  // could hold up the very serve call it waits for.
  std::thread later([&] { forward_to_running_instance(dir_, {{"/bin/q", "x"}, "/"}, kWaitLimit); });
  // Gives the other thread time to connect first. If it is slower than this, the test still passes
  // but covers the ordinary order.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  lock->serve([&](SecondStart start) { received.add(std::move(start)); });
  later.join();
  ASSERT_TRUE(received.wait_for(1));
  EXPECT_EQ(received.starts[0].args.back(), "x");
}

TEST_F(SingleInstanceTest, AMalformedMessageIsDroppedAndServingGoesOn) {
  auto lock = InstanceLock::try_acquire(dir_);
  ASSERT_TRUE(lock);
  Received received;
  lock->serve([&](SecondStart start) { received.add(std::move(start)); });
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = (dir_ / "instance.sock").native();
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // args is a number where a list belongs, and the message is exactly 10 bytes long.
  ASSERT_EQ(write(fd, "{\"args\":7}", 10), 10);
  // Ends the message while leaving the socket open for reading. Without it the server could go on
  // waiting for input and the read below could hang.
  shutdown(fd, SHUT_WR);
  char buffer[8];
  EXPECT_EQ(read(fd, buffer, sizeof buffer), 0);  // closed without an answer
  close(fd);
  forward_to_running_instance(dir_, {{"/bin/q"}, "/"}, kWaitLimit);
  ASSERT_TRUE(received.wait_for(1));
  // Only the valid start is in the list, so the malformed one never reached the callback.
  EXPECT_EQ(received.starts.size(), 1u);
}

TEST_F(SingleInstanceTest, AnEndedInstanceLeavesTheWayFree) {
  { ASSERT_TRUE(InstanceLock::try_acquire(dir_)); }
  // The lock was a temporary that ended with its statement, and its release removed the socket
  // file.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "instance.sock"));
  // A socket left behind by an instance that crashed is replaced.
  std::ofstream(dir_ / "instance.sock") << "stale";
  auto lock = InstanceLock::try_acquire(dir_);
  ASSERT_TRUE(lock);
  Received received;
  lock->serve([&](SecondStart start) { received.add(std::move(start)); });
  forward_to_running_instance(dir_, {{"/bin/q"}, "/"}, kWaitLimit);
  EXPECT_TRUE(received.wait_for(1));
}

TEST_F(SingleInstanceTest, NoRunningInstanceMeansTheHandOverFails) {
  try {
    // Nobody holds the folder; the short limit bounds the test if the call keeps trying until its
    // time is up.
    forward_to_running_instance(dir_, {{"/bin/q"}, "/"}, std::chrono::milliseconds(100));
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()).rfind("cannot reach the running instance: ", 0), 0u);
  }
}

TEST_F(SingleInstanceTest, TheInstanceFolderIsOwnerOnly) {
  auto runtime_dir = dir_ / "runtime";
  std::filesystem::create_directory(runtime_dir);
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied before setenv, which may invalidate the pointer from getenv. Later the pointer is only
  // tested for null, to tell an unset variable from an empty one.
  std::string saved_value = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
  auto made = instance_dir();
  EXPECT_EQ(made, runtime_dir / "com.quenlow.app");
  struct stat info {};
  ASSERT_EQ(stat(made.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // Loosened on purpose: the next call must bring an existing folder back to 0700, not just create
  // new ones that way.
  chmod(made.c_str(), 0755);
  instance_dir();
  ASSERT_EQ(stat(made.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  std::filesystem::remove(made);
  // Unlike a stale socket, a regular file in the folder's place is an error and is not replaced.
  std::ofstream(made) << "not a folder";
  EXPECT_THROW(instance_dir(), std::runtime_error);
  if (saved) {
    setenv("XDG_RUNTIME_DIR", saved_value.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
}  // namespace quenlow::app
