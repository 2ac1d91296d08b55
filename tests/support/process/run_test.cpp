/*
 * Runs real shell children and checks how their output is collected and whether exit, deadline or
 * cancellation ends the run. Tests that need limits spawn the child themselves, pass a deadline or
 * token in RunLimits and may take the bytes through a callback. Where a child sleeps for long, the
 * elapsed time is held against kWaitLimit, so a run that sat out the sleep would fail.
 */
#include "support/process/run.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <thread>

#include "process_test_support.h"
#include "support/runtime/cancellation.h"
#include "support/wait_limit.h"

namespace quenlow::process {
namespace {

using namespace std::chrono_literals;
using testing::shell;

TEST(RunTest, ReadsBothStreamsToTheirEnd) {
  auto captured = run_captured(shell("printf out; printf err >&2; exit 4"));
  EXPECT_EQ(captured.result.end, RunEnd::kExited);
  EXPECT_EQ(captured.result.status, ExitStatus::exited(4));
  EXPECT_FALSE(captured.result.output_cut);
  EXPECT_EQ(captured.stdout_bytes, "out");
  EXPECT_EQ(captured.stderr_bytes, "err");
}

TEST(RunTest, LargeOutputOnBothPipesNeverDeadlocks) {
  // Each stream alone fills a pipe many times over; a reader that drained one pipe to its end
  // before the other would hang here.
  auto captured = run_captured(shell(
      "head -c 3000000 /dev/zero | tr '\\0' o & head -c 3000000 /dev/zero | tr '\\0' e >&2; wait"));
  EXPECT_EQ(captured.result.status, ExitStatus::exited(0));
  EXPECT_EQ(captured.stdout_bytes.size(), 3000000u);
  EXPECT_EQ(captured.stderr_bytes.size(), 3000000u);
  // The two streams carry different letters, so bytes that landed in the wrong one would show up
  // here.
  EXPECT_EQ(captured.stdout_bytes.find_first_not_of('o'), std::string::npos);
  EXPECT_EQ(captured.stderr_bytes.find_first_not_of('e'), std::string::npos);
}

TEST(RunTest, OutputArrivesWhileTheChildRuns) {
  Child child = Child::spawn(shell("echo first; sleep 1000"));
  auto start = Clock::now();
  std::string seen;
  runtime::CancellationToken token;
  RunLimits limits;
  limits.cancel = &token;
  auto result = run(child, limits, [&](Stream, std::string_view bytes) {
    seen.append(bytes);
    // Cancels from inside the output callback. The shell still has its sleep ahead, so getting
    // here at all shows that bytes are handed over before the child exits.
    token.cancel();  // stop as soon as the first line is in
  });
  EXPECT_EQ(seen, "first\n");
  EXPECT_EQ(result.end, RunEnd::kCancelled);
  EXPECT_LT(Clock::now() - start, kWaitLimit);
}

TEST(RunTest, TimeOutKillsTheWholeGroup) {
  Child child = Child::spawn(shell("sleep 1000 & sleep 1000 & sleep 1000"));
  // The pid doubles as the group id below, which relies on the child leading its own process
  // group.
  pid_t group = child.pid();
  auto start = Clock::now();
  RunLimits limits;
  limits.deadline = deadline_after(start, 300ms);
  auto result = run(child, limits, {});
  EXPECT_LT(Clock::now() - start, kWaitLimit);
  EXPECT_EQ(result.end, RunEnd::kTimedOut);
  EXPECT_EQ(result.status, ExitStatus::killed_by(SIGKILL));
  // The background sleeps are the shell's children, not ours: a kill sent to the shell alone would
  // leave them in the group.
  EXPECT_TRUE(testing::group_gone(group));
}

TEST(RunTest, ZeroTimeOutTimesOutAtOnce) {
  Child child = Child::spawn(shell("echo never-waited-for"));
  RunLimits limits;
  limits.deadline = deadline_after(Clock::now(), 0s);
  EXPECT_EQ(run(child, limits, {}).end, RunEnd::kTimedOut);
}

TEST(RunTest, CancellationFromAnotherThreadKillsTheGroup) {
  Child child = Child::spawn(shell("sleep 1000 & sleep 1000"));
  pid_t group = child.pid();
  runtime::CancellationToken token;
  std::thread canceller([&] {
    std::this_thread::sleep_for(100ms);
    token.cancel();
  });
  RunLimits limits;
  limits.cancel = &token;
  auto start = Clock::now();
  auto result = run(child, limits, {});
  canceller.join();
  EXPECT_LT(Clock::now() - start, kWaitLimit);
  EXPECT_EQ(result.end, RunEnd::kCancelled);
  EXPECT_TRUE(testing::group_gone(group));
}

TEST(RunTest, GrandchildHoldingThePipesDoesNotHoldTheRun) {
  // The subshell's sleep inherits both pipes and outlives the shell by two minutes.
  Child child = Child::spawn(shell("(sleep 120 &); echo x"));
  RunLimits limits;
  // Later than the 120 s sleep, so the deadline plays no part; the 300 ms drain limit has to end
  // the run once the shell has exited.
  limits.deadline = deadline_after(Clock::now(), 300s);
  limits.drain_after_exit = 300ms;
  std::string out;
  auto start = Clock::now();
  auto result = run(child, limits, [&](Stream, std::string_view bytes) { out.append(bytes); });
  EXPECT_LT(Clock::now() - start, kWaitLimit);
  EXPECT_EQ(result.end, RunEnd::kExited);
  EXPECT_EQ(result.status, ExitStatus::exited(0));
  // The sleep still holds the pipes, so they never reached their end: the output counts as cut
  // although x arrived whole.
  EXPECT_TRUE(result.output_cut);
  EXPECT_EQ(out, "x\n");
  child.kill_group();  // the sleep is still in the group: end it
}

TEST(RunTest, OutputWrittenJustBeforeExitIsNotLost) {
  // Bytes can still sit in the pipe when the shell is already gone, so the run must go on reading
  // after the exit.
  auto captured =
      run_captured(shell("i=0; while [ $i -lt 2000 ]; do echo line$i; i=$((i+1)); done"));
  EXPECT_EQ(captured.result.status, ExitStatus::exited(0));
  std::string expected;
  for (int i = 0; i < 2000; ++i) expected += "line" + std::to_string(i) + "\n";
  EXPECT_EQ(captured.stdout_bytes, expected);
}

TEST(DeadlineTest, HugeTimeOutsNeverFire) {
  auto now = Clock::now();
  // UINT64_MAX seconds lie beyond the clock's range; the result is no deadline, not one that
  // wrapped round into the past.
  EXPECT_EQ(deadline_after(now, std::chrono::duration<std::uint64_t>(UINT64_MAX)), std::nullopt);
  EXPECT_EQ(deadline_after(now, std::chrono::seconds(1)), now + std::chrono::seconds(1));
  EXPECT_EQ(deadline_after(now, std::chrono::seconds(0)), now);
}

}  // namespace
}  // namespace quenlow::process
