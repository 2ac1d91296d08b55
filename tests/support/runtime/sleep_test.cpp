/*
 * Checks that sleeps last their full time unless a token ends them, and that the return value
 * tells the two apart: true for a full sleep, false for a cancelled one. The cancelled sleeps ask
 * for an hour, so a missed cancel cannot pass the kWaitLimit check.
 */
#include "support/runtime/sleep.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/wait_limit.h"

namespace quenlow::runtime {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(SleepTest, SleepsTheWholeDurationWhenNotCancelled) {
  auto start = Clock::now();
  EXPECT_TRUE(sleep_for(50ms, CancellationToken()));
  EXPECT_GE(Clock::now() - start, 50ms);
}

TEST(SleepTest, CancelFromAnotherThreadEndsTheSleepPromptly) {
  CancellationToken token;
  std::thread canceller([&] {
    std::this_thread::sleep_for(30ms);
    token.cancel();
  });
  auto start = Clock::now();
  EXPECT_FALSE(sleep_for(1h, token));
  canceller.join();
  EXPECT_LT(Clock::now() - start, kWaitLimit);
}

TEST(SleepTest, CancellingTheParentEndsAChildTokensSleep) {
  CancellationToken root;
  auto child = root.child();
  std::thread canceller([&] {
    std::this_thread::sleep_for(30ms);
    root.cancel();
  });
  auto start = Clock::now();
  EXPECT_FALSE(sleep_for(1h, child));
  canceller.join();
  EXPECT_LT(Clock::now() - start, kWaitLimit);
}

TEST(SleepTest, AlreadyCancelledReturnsAtOnce) {
  CancellationToken token;
  token.cancel();
  auto start = Clock::now();
  // No thread cancels during this call, so the token's state has to be checked as well as its
  // change.
  EXPECT_FALSE(sleep_until(Clock::now() + 1h, token));
  EXPECT_LT(Clock::now() - start, kWaitLimit);
}

TEST(IntervalTest, TicksOncePerPeriodUntilCancelled) {
  CancellationToken token;
  auto start = Clock::now();
  Interval interval(20ms);
  EXPECT_TRUE(interval.tick(token));
  EXPECT_TRUE(interval.tick(token));
  EXPECT_TRUE(interval.tick(token));
  // The first tick waits a period too: 3 x 20 ms = 60 ms. If it fired at once, the total could be
  // 40 ms.
  EXPECT_GE(Clock::now() - start, 60ms);
  token.cancel();
  EXPECT_FALSE(interval.tick(token));
}

}  // namespace
}  // namespace quenlow::runtime
