/*
 * Checks how a task pool shares out threads, and how task groups count and await the tasks spawned
 * through them. Most tests set tight limits, spawn tasks that wait in some way, and then read the
 * pool's statistics or wait for the group with a bound, so that a deadlock fails instead of
 * hanging at that wait. The waits differ in whether the pool knows of them: a marked one gives up
 * its running slot, an unmarked one keeps it until the stall guard lets other work in. The rest
 * covers exceptions, idle threads and shutdown.
 */
#include "support/runtime/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/log/logger.h"
#include "support/log/stream_capture.h"
#include "support/runtime/blocking.h"
#include "support/runtime/oneshot.h"
#include "support/runtime/sleep.h"
#include "support/runtime/task_group.h"
#include "support/wait_limit.h"

namespace quenlow::runtime {
namespace {

using namespace std::chrono_literals;

TEST(TaskPoolTest, TasksInBlockingWaitsRunSideBySide) {
  TaskPool pool;
  TaskGroup group(pool);
  std::atomic<int> finished{0};
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(group.spawn([&] {
      sleep_for(100ms, CancellationToken());
      ++finished;
    }));
  }
  ASSERT_TRUE(group.wait_for(kWaitLimit));
  EXPECT_EQ(finished.load(), 200);
  // Sanity bound only, wide for a busy machine: sixteen at a time they would take 1.25 s, one
  // after another 20 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

TEST(TaskPoolTest, ABurstOfShortTasksDoesNotStartAThreadEach) {
  TaskPoolOptions options;
  options.max_running = 4;
  TaskPool pool(options);
  TaskGroup group(pool);
  std::atomic<int> finished{0};
  for (int i = 0; i < 5000; ++i) group.spawn([&] { ++finished; });
  ASSERT_TRUE(group.wait_for(kWaitLimit));
  EXPECT_EQ(finished.load(), 5000);
  // Four may run at once, so the other tasks of the burst must have waited in the queue.
  EXPECT_LE(pool.stats().peak_threads, 4u);
}

// Tasks queueing on a shared resource (as commands queue on the database's connections) wait
// in the queue, not on threads of their own.
TEST(TaskPoolTest, TasksContendingForAResourceStayWithinTheRunningLimit) {
  TaskPoolOptions options;
  options.max_running = 6;
  TaskPool pool(options);
  TaskGroup group(pool);
  std::mutex resource;
  std::atomic<int> finished{0};
  for (int i = 0; i < 3000; ++i) {
    group.spawn([&] {
      // A std::mutex knows nothing of the pool, so a task waiting here keeps its running slot and
      // no further thread is started in its place.
      std::lock_guard lock(resource);
      std::this_thread::sleep_for(50us);
      ++finished;
    });
  }
  ASSERT_TRUE(group.wait_for(kWaitLimit));
  EXPECT_EQ(finished.load(), 3000);
  EXPECT_LE(pool.stats().peak_threads, 6u);
}

// Many commands waiting for their permission answers, more than may run at once: the answering
// command still runs at once (the stall guard is out of the picture here).
TEST(TaskPoolTest, TasksWaitingForAnAnswerDoNotHoldUpTheTaskThatAnswers) {
  TaskPoolOptions options;
  options.max_running = 2;
  options.stall_after = 1h;
  TaskPool pool(options);
  TaskGroup group(pool);
  constexpr int kWaiting = 10;
  std::vector<OneshotSender<bool>> senders;
  std::atomic<int> approved{0};
  for (int i = 0; i < kWaiting; ++i) {
    auto [tx, rx] = oneshot<bool>();
    senders.push_back(std::move(tx));
    // The receiver has to outlive this pass of the loop, so the task shares ownership of it.
    auto receiver = std::make_shared<OneshotReceiver<bool>>(std::move(rx));
    group.spawn([&approved, receiver] {
      auto answer = receiver->recv();
      if (answer && *answer) ++approved;
    });
  }
  // Ten tasks can all be waiting under a limit of two only if recv gives its running slot back.
  // Otherwise the first two would hold both slots and the count would stay below ten.
  ASSERT_TRUE(poll_until([&] { return pool.stats().blocked == kWaiting; }));
  EXPECT_EQ(pool.stats().running, 0u);
  group.spawn([&] {
    for (auto& sender : senders) sender.send(true);
  });
  ASSERT_TRUE(group.wait_for(kWaitLimit));
  EXPECT_EQ(approved.load(), kWaiting);
}

TEST(TaskPoolTest, ATaskWaitingForTasksItSpawnedDoesNotDeadlock) {
  TaskPoolOptions options;
  // The outer task holds the only slot when it waits for its children, so they can run only if
  // that wait gives the slot up. The one-hour stall_after keeps the stall guard from covering up a
  // failure.
  options.max_running = 1;
  options.stall_after = 1h;
  TaskPool pool(options);
  TaskGroup outer(pool);
  std::atomic<int> children{0};
  outer.spawn([&] {
    TaskGroup inner(pool);
    for (int i = 0; i < 3; ++i) inner.spawn([&] { ++children; });
    inner.wait();
  });
  ASSERT_TRUE(outer.wait_for(kWaitLimit));
  EXPECT_EQ(children.load(), 3);
}

TEST(TaskPoolTest, BlockedThreadsStayUnderTheCeilingAndLaterWorkWaitsInTheQueue) {
  TaskPoolOptions options;
  options.max_running = 2;
  options.max_threads = 4;
  TaskPool pool(options);
  TaskGroup group(pool);
  std::atomic<bool> released{false};
  std::atomic<int> finished{0};
  for (int i = 0; i < 6; ++i) {
    group.spawn([&] {
      // Marks the loop below as a blocking wait, so the task leaves the running count and queued
      // work may get another thread, up to max_threads.
      BlockingScope waiting;
      while (!released) std::this_thread::sleep_for(1ms);
      ++finished;
    });
  }
  ASSERT_TRUE(poll_until([&] { return pool.stats().blocked == 4; }));
  // Leaves time for a fifth thread to appear, if the ceiling did not hold, before the numbers are
  // read: 6 tasks less 4 blocked leave 2 queued.
  std::this_thread::sleep_for(50ms);
  auto stats = pool.stats();
  EXPECT_EQ(stats.threads, 4u);
  EXPECT_EQ(stats.queued, 2u);
  released = true;
  ASSERT_TRUE(group.wait_for(kWaitLimit));
  EXPECT_EQ(finished.load(), 6);
  EXPECT_EQ(pool.stats().peak_threads, 4u);
}

// A task stuck in a wait nobody marked cannot keep queued work from running for good.
TEST(TaskPoolTest, TasksStuckInUnmarkedWaitsLetQueuedWorkInAfterAStall) {
  TaskPoolOptions options;
  options.max_running = 2;
  options.stall_after = 50ms;
  TaskPool pool(options);
  TaskGroup group(pool);
  std::atomic<bool> released{false};
  for (int i = 0; i < 2; ++i) {
    // Without a BlockingScope these two tasks keep both running slots, while the task that would
    // release them waits in the queue. It gets in only because the pool relaxes its limit after 50
    // ms without progress.
    group.spawn([&] {
      while (!released) std::this_thread::sleep_for(1ms);
    });
  }
  group.spawn([&] { released = true; });
  EXPECT_TRUE(group.wait_for(kWaitLimit));
  // Once the queue is empty the running limit is back to its own value.
  std::atomic<int> finished{0};
  for (int i = 0; i < 100; ++i) group.spawn([&] { ++finished; });
  ASSERT_TRUE(group.wait_for(kWaitLimit));
  EXPECT_EQ(finished.load(), 100);
  // Two regular threads and the one let in by the stall make three; the hundred short tasks must
  // not add to that.
  EXPECT_LE(pool.stats().peak_threads, 3u);
}

TEST(TaskPoolTest, TaskWaitingForALaterTaskDoesNotDeadlock) {
  TaskPoolOptions options;
  // The first task spins until the second has run, so a pool that left the second queued behind it
  // would never finish.
  options.min_threads = 1;
  TaskPool pool(options);
  TaskGroup group(pool);
  std::atomic<bool> released{false};
  group.spawn([&] {
    while (!released) std::this_thread::sleep_for(1ms);
  });
  group.spawn([&] { released = true; });
  EXPECT_TRUE(group.wait_for(kWaitLimit));
}

TEST(TaskPoolTest, ExceptionsAreReportedAndLaterTasksStillRun) {
  std::mutex mutex;
  std::vector<std::string> errors;
  // The handler is called for tasks on pool threads, hence the lock. The mutex and the list are
  // declared before the pool, so they outlive it.
  TaskPool pool({.on_error = [&](const std::string& error) {
    std::lock_guard lock(mutex);
    errors.push_back(error);
  }});
  TaskGroup group(pool);
  group.spawn([] { throw std::runtime_error("boom"); });
  // Waiting between the two throws fixes the order of the list. It also requires that an error is
  // reported before its task counts as finished.
  ASSERT_TRUE(group.wait_for(kWaitLimit));
  group.spawn([] { throw 42; });
  ASSERT_TRUE(group.wait_for(kWaitLimit));
  std::atomic<int> ran{0};
  for (int i = 0; i < 10; ++i) group.spawn([&] { ++ran; });
  ASSERT_TRUE(group.wait_for(kWaitLimit));
  EXPECT_EQ(ran.load(), 10);
  std::lock_guard lock(mutex);
  // A thrown int has no message to pass on, so a fixed text takes its place.
  EXPECT_EQ(errors, (std::vector<std::string>{"boom", "unknown exception"}));
}

TEST(TaskPoolTest, EscapedExceptionIsLoggedAsWarning) {
  log::StreamCapture capture(stderr);
  log::Options options;
  options.output = log::Output::kStderr;
  options.directives = "";
  log::init(options);
  {
    TaskPool pool;
    TaskGroup group(pool);
    group.spawn([] { throw std::runtime_error("disk full"); });
    ASSERT_TRUE(group.wait_for(kWaitLimit));
  }
  // Read after the pool has gone out of scope. Exactly one line is expected, so any other log
  // output during the test fails it too.
  auto lines = capture.finish();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(" WARN quenlow::runtime: task failed: disk full")) << lines[0];
}

TEST(TaskPoolTest, ThrowingErrorHandlerDoesNotEndTheWorker) {
  TaskPool pool({.min_threads = 1,
                 .on_error = [](const std::string&) { throw std::logic_error("handler"); }});
  TaskGroup group(pool);
  group.spawn([] { throw std::runtime_error("first"); });
  std::atomic<bool> ran{false};
  // Runs only if the worker got past the handler's own exception. One that left the thread's
  // function would call std::terminate and end the whole test program.
  group.spawn([&] { ran = true; });
  ASSERT_TRUE(group.wait_for(kWaitLimit));
  EXPECT_TRUE(ran);
}

TEST(TaskPoolTest, IdleThreadsExitDownToTheMinimum) {
  TaskPoolOptions options;
  options.min_threads = 2;
  options.idle_timeout = 50ms;
  TaskPool pool(options);
  TaskGroup group(pool);
  for (int i = 0; i < 8; ++i) group.spawn([] { std::this_thread::sleep_for(50ms); });
  ASSERT_TRUE(group.wait_for(kWaitLimit));
  EXPECT_GE(pool.thread_count(), 2u);
  // Threads leave some time after their 50 ms of idling, at no exact moment, so the count is
  // polled.
  EXPECT_TRUE(poll_until([&] { return pool.thread_count() == 2; }));
  // The pool still works after shrinking.
  std::atomic<int> ran{0};
  for (int i = 0; i < 4; ++i) group.spawn([&] { ++ran; });
  ASSERT_TRUE(group.wait_for(kWaitLimit));
  EXPECT_EQ(ran.load(), 4);
}

TEST(TaskPoolTest, ShutdownWaitsForRunningAndQueuedTasksAndJoinsThreads) {
  TaskPool pool;
  std::atomic<int> finished{0};
  for (int i = 0; i < 5; ++i) {
    // Spawned on the pool directly, with no group to wait for, so the shutdown alone must see all
    // five through.
    pool.spawn([&] {
      std::this_thread::sleep_for(50ms);
      ++finished;
    });
  }
  pool.shutdown();
  EXPECT_EQ(finished.load(), 5);
  EXPECT_EQ(pool.thread_count(), 0u);
  pool.shutdown();  // idempotent
}

TEST(TaskPoolTest, SpawnAfterShutdownIsRefused) {
  TaskPool pool;
  pool.shutdown();
  bool ran = false;
  EXPECT_FALSE(pool.spawn([&] { ran = true; }));
  TaskGroup group(pool);
  EXPECT_FALSE(group.spawn([&] { ran = true; }));
  // A refused task must not stay in the count, or a later wait on the group would not return.
  EXPECT_EQ(group.active(), 0u);
  EXPECT_FALSE(ran);
}

TEST(TaskPoolTest, TasksMaySpawnTasks) {
  TaskPool pool;
  TaskGroup group(pool);
  std::atomic<int> ran{0};
  group.spawn([&] {
    // The parent still counts as active while it adds to its own group, so the count cannot reach
    // zero before all five children are in it.
    for (int i = 0; i < 5; ++i) group.spawn([&] { ++ran; });
  });
  ASSERT_TRUE(group.wait_for(kWaitLimit));
  EXPECT_EQ(ran.load(), 5);
}

TEST(TaskGroupTest, WaitForTimesOutWhileATaskRuns) {
  TaskPool pool;
  TaskGroup group(pool);
  std::atomic<bool> release{false};
  group.spawn([&] {
    while (!release) std::this_thread::sleep_for(1ms);
  });
  EXPECT_FALSE(group.wait_for(50ms));
  EXPECT_EQ(group.active(), 1u);
  // Has to come before the wait, which has no time limit and would otherwise hang on the spinning
  // task.
  release = true;
  group.wait();
  EXPECT_EQ(group.active(), 0u);
}

TEST(TaskGroupTest, CapturesAreDestroyedBeforeTheTaskCountsAsFinished) {
  TaskPool pool;
  TaskGroup group(pool);
  auto witness = std::make_shared<int>(1);
  std::weak_ptr<int> weak = witness;
  // The lambda holds the last strong reference. It must be destroyed before the group's count
  // drops, even when the task throws, so that after wait() nothing a task captured is still alive.
  group.spawn([held = std::move(witness)] { throw std::runtime_error("after capture"); });
  group.wait();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace quenlow::runtime
