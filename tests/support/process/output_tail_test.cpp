/*
 * Checks that OutputTail keeps the newest bytes of a child's standard error without holding the
 * child up. Each test passes stdio() to the command, spawns the child, calls start(), and asks
 * text() for the bytes and whether earlier ones were cut. One test has a background process that
 * keeps the pipe open, so that neither text() nor the destructor may wait for its end.
 */
#include "support/process/output_tail.h"

#include <gtest/gtest.h>

#include <string>

#include "process_test_support.h"
#include "support/process/child.h"
#include "support/process/run.h"
#include "support/wait_limit.h"

namespace quenlow::process {
namespace {

using namespace std::chrono_literals;
using testing::shell;

// Runs `script` with its stderr kept by `tail`; answers its stdout.
std::string run_with_tail(const std::string& script, OutputTail& tail) {
  Command command = shell(script);
  command.stderr_mode = tail.stdio();
  Child child = Child::spawn(command);
  tail.start();
  std::string out;
  // The callback ignores which stream it gets, because standard error goes to the tail and only
  // standard output arrives here.
  RunResult result = run(child, {}, [&](Stream, std::string_view bytes) { out += bytes; });
  EXPECT_EQ(result.status->exit_code(), 0) << script;
  return out;
}

TEST(OutputTailTest, KeepsWhatAChildWroteBeforeItExited) {
  OutputTail tail(64);
  Command command = shell("printf 'cannot start: no config\\n' >&2; exit 3");
  command.stderr_mode = tail.stdio();
  Child child = Child::spawn(command);
  tail.start();
  EXPECT_EQ(child.wait(std::nullopt)->exit_code(), 3);
  // The limit bounds the wait for the rest of the output, which may still be in the pipe after the
  // child has exited.
  OutputTail::Text text = tail.text(kWaitLimit);
  EXPECT_EQ(text.bytes, "cannot start: no config\n");
  EXPECT_FALSE(text.cut);
}

TEST(OutputTailTest, AChildThatFloodsItsStderrNeverBlocksAndTheNewestBytesAreKept) {
  OutputTail tail(100);
  // Four megabytes, far beyond a pipe's 64 KiB, then a last word and the real work's output.
  std::string out = run_with_tail(
      "head -c 4000000 /dev/zero | tr '\\0' x >&2; printf 'last words' >&2; echo worked", tail);
  EXPECT_EQ(out, "worked\n");
  OutputTail::Text text = tail.text(kWaitLimit);
  ASSERT_EQ(text.bytes.size(), 100u);
  // The last words take 10 of the 100 bytes, which leaves room for 90 of the x characters before
  // them.
  EXPECT_EQ(text.bytes, std::string(90, 'x') + "last words");
  EXPECT_TRUE(text.cut);
}

TEST(OutputTailTest, NothingWrittenKeepsNothing) {
  OutputTail tail(100);
  EXPECT_EQ(run_with_tail("echo quiet", tail), "quiet\n");
  OutputTail::Text text = tail.text(kWaitLimit);
  EXPECT_EQ(text.bytes, "");
  EXPECT_FALSE(text.cut);
}

TEST(OutputTailTest, AGrandchildHoldingThePipeBoundsTheWaitAndTheDestructorStillReturns) {
  // Held by pointer so that the test can destroy it while the pipe is still open.
  auto tail = std::make_unique<OutputTail>(100);
  Command command = shell("printf early >&2; sleep 300 & exit 0");
  command.stderr_mode = tail->stdio();
  Child child = Child::spawn(command);
  tail->start();
  ASSERT_TRUE(child.wait(std::nullopt));
  // Polls without waiting inside text(), since the bytes may arrive a little after the shell
  // exits.
  ASSERT_TRUE(poll_until([&] { return tail->text(0ms).bytes == "early"; }));
  EXPECT_EQ(tail->text(50ms).bytes, "early");  // the sleep keeps the pipe open
  tail.reset();
  // The shell is gone but its background sleep remains in the group, so it is killed here instead
  // of running on for five minutes.
  child.kill_group(SIGKILL);
  EXPECT_TRUE(testing::group_gone(child.pid()));
}

}  // namespace
}  // namespace quenlow::process
