/*
 * Exercises TimedMutex alone and through std::unique_lock. One test holds the lock while a second
 * thread runs out its deadline, then releases it to a waiting thread. The other has two threads
 * raise a plain int, alternating blocking and timed locking, so a lost update shows as a wrong
 * total.
 */
#include "support/runtime/timed_mutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>

#include "support/wait_limit.h"

namespace quenlow::runtime {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(TimedMutex, AHeldLockTimesOutOthersAndIsTakenOnceReleased) {
  TimedMutex mutex;
  std::unique_lock held(mutex);
  EXPECT_FALSE(mutex.try_lock());
  const auto start = Clock::now();
  EXPECT_FALSE(std::async(std::launch::async, [&] {
                 return mutex.try_lock_until(Clock::now() + 50ms);
               }).get());
  EXPECT_GE(Clock::now() - start, 50ms);

  std::future<bool> waiting = std::async(
      std::launch::async, [&] { return mutex.try_lock_until(Clock::now() + kWaitLimit); });
  EXPECT_EQ(waiting.wait_for(20ms), std::future_status::timeout);
  held.unlock();
  EXPECT_TRUE(waiting.get());
  // The waiting thread took the lock and ended without releasing it, so it is still held here and
  // this thread unlocks it.
  EXPECT_FALSE(mutex.try_lock());
  mutex.unlock();
  EXPECT_TRUE(mutex.try_lock());
  mutex.unlock();
}

TEST(TimedMutex, WritesUnderTheLockFromManyThreadsAllCount) {
  TimedMutex mutex;
  int count = 0;
  auto add = [&] {
    for (int i = 0; i < 1000; ++i) {
      std::unique_lock lock(mutex, std::defer_lock);
      if (i % 2 == 0) {
        lock.lock();
      } else {
        // ASSERT_TRUE leaves only the lambda, which must therefore return void.
        ASSERT_TRUE(lock.try_lock_until(Clock::now() + kWaitLimit));
      }
      ++count;
    }
  };
  std::future<void> other = std::async(std::launch::async, add);
  add();
  other.get();
  EXPECT_EQ(count, 2000);
}

}  // namespace
}  // namespace quenlow::runtime
