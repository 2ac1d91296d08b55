/*
 * Runs /bin/sh scripts on a pseudo-terminal and checks what comes back on the side the test holds.
 * Each test opens a terminal, spawns a child whose three standard streams are the terminal's path,
 * reads until the end or a stop, and reaps the child only after that. Window size, typed input and
 * a stop from another thread are covered.
 */
#include "support/process/pseudo_terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/process/child.h"
#include "support/wait_limit.h"

namespace quenlow::process {
namespace {

Command on_terminal(const PseudoTerminal& terminal, std::string script) {
  Command command;
  command.program = "/bin/sh";
  command.args = {"-c", std::move(script)};
  command.stdin_mode = Stdio::terminal(terminal.terminal_path());
  command.stdout_mode = Stdio::terminal(terminal.terminal_path());
  command.stderr_mode = Stdio::terminal(terminal.terminal_path());
  // Only a session leader without a controlling terminal can acquire one, so /dev/tty would not
  // lead here if the child stayed in the test's session.
  command.grouping = Grouping::kNewSession;
  return command;
}

// Everything the terminal shows until every holder of its terminal side has closed it.
std::string read_to_end(PseudoTerminal& terminal) {
  std::string out;
  char buffer[4096];
  for (;;) {
    auto read = terminal.read(buffer, sizeof buffer);
    // A stop also leaves the loop, but as a failed expectation; the text read so far is still
    // returned.
    if (read.end != PseudoTerminal::ReadEnd::kData) {
      EXPECT_EQ(read.end, PseudoTerminal::ReadEnd::kEnd);
      return out;
    }
    out.append(buffer, read.bytes);
  }
}

TEST(PseudoTerminal, TheChildGetsItAsItsControllingTerminal) {
  auto terminal = PseudoTerminal::open(24, 80);
  Child child = Child::spawn(
      on_terminal(terminal, "test -t 0 && test -t 1 && echo via-tty > /dev/tty; stty size"));
  std::string out = read_to_end(terminal);
  EXPECT_NE(out.find("via-tty"), std::string::npos) << out;
  EXPECT_NE(out.find("24 80"), std::string::npos) << out;
  auto status = child.wait(Clock::now() + kWaitLimit);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code(), 0);
}

TEST(PseudoTerminal, ResizeChangesWhatTheTerminalReports) {
  auto terminal = PseudoTerminal::open(24, 80);
  // Resized before the spawn, so stty cannot see the old 24 by 80.
  terminal.resize(7, 33);
  Child child = Child::spawn(on_terminal(terminal, "stty size"));
  EXPECT_NE(read_to_end(terminal).find("7 33"), std::string::npos);
  child.wait(std::nullopt);
}

TEST(PseudoTerminal, InputReachesTheChild) {
  auto terminal = PseudoTerminal::open(24, 80);
  Child child = Child::spawn(on_terminal(terminal, "read line; echo \"got:$line\""));
  ASSERT_TRUE(terminal.write("abc\n"));
  EXPECT_NE(read_to_end(terminal).find("got:abc"), std::string::npos);
  child.wait(std::nullopt);
}

TEST(PseudoTerminal, StopEndsAWaitingReadAndPause) {
  auto terminal = PseudoTerminal::open(24, 80);
  Child child = Child::spawn(on_terminal(terminal, "sleep 1000"));
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    terminal.stop();
  });
  char buffer[64];
  // The sleep prints nothing and keeps the terminal open, so neither data nor an end can finish
  // this read.
  EXPECT_EQ(terminal.read(buffer, sizeof buffer).end, PseudoTerminal::ReadEnd::kStopped);
  stopper.join();
  // The stop is lasting: later pauses and writes report false too.
  EXPECT_FALSE(terminal.pause(std::chrono::seconds(30)));
  EXPECT_FALSE(terminal.write("x"));
  EXPECT_TRUE(child.kill_and_reap(kWaitLimit));
}

}  // namespace
}  // namespace quenlow::process
