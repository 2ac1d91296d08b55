/*
 * Starts real child processes, mostly small shell scripts, and checks what they receive and how
 * they end. A Command describes the program, Child::spawn starts it, and the test then writes to
 * it, waits for it, or reads its output through run or run_captured. Several tests leave a long
 * sleep running and rely on the Child destructor to kill its whole group. The checks through /proc
 * and the parent-death signal need Linux.
 */
#include "support/process/child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/temp_dir.h"
#include "process_test_support.h"
#include "support/process/error.h"
#include "support/process/run.h"
#include "support/runtime/cancellation.h"
#include "support/wait_limit.h"

namespace quenlow::process {
namespace {

using namespace std::chrono_literals;
using testing::shell;

// Drops the exit status and standard error, so a script that fails shows up only through missing
// output.
std::string stdout_of(const Command& command) {
  auto captured = run_captured(command);
  return captured.stdout_bytes;
}

TEST(ChildTest, ArgumentsReachTheProgramUnchanged) {
  Command command;
  command.program = "printf";  // found on PATH
  // printf repeats its format for each remaining argument, so every argument gets its own brackets
  // and the empty one shows as []. No shell is involved, so $HOME and the quotes must stay
  // literal.
  command.args = {"[%s]", "a b", "", "$HOME", "-x", "'\"*"};
  EXPECT_EQ(stdout_of(command), "[a b][][$HOME][-x]['\"*]");
}

TEST(ChildTest, EnvironmentIsTheOneGiven) {
  // ${HOME-unset} gives "unset" only when HOME is missing altogether, which proves that nothing
  // was inherited.
  Command command = shell("printf '%s|%s|%s' \"$QUENLOW_A\" \"$QUENLOW_B\" \"${HOME-unset}\"");
  command.environment = Environment::empty().set("QUENLOW_A", "one").set("QUENLOW_B", "two");
  EXPECT_EQ(stdout_of(command), "one|two|unset");

  Command inherited = shell("printf '%s' \"$QUENLOW_TEST_INHERITED\"");
  ::setenv("QUENLOW_TEST_INHERITED", "yes", 1);
  // The variable is removed again before the child starts, so inherit() must copy the environment
  // at the call, not at spawn.
  inherited.environment = Environment::inherit();
  ::unsetenv("QUENLOW_TEST_INHERITED");
  EXPECT_EQ(stdout_of(inherited), "yes");
}

TEST(ChildTest, StartsInTheWorkingFolder) {
  TempDir dir;
  Command command = shell("pwd -P");
  command.working_dir = dir.path();
  // pwd -P prints the path with symbolic links resolved, so the expected path is resolved as well.
  EXPECT_EQ(stdout_of(command), std::filesystem::canonical(dir.path()).string() + "\n");
}

struct SpawnFailure {
  const char* name;
  std::string program;
  // nullopt requests no folder, while an empty path counts as a folder that was asked for and
  // makes the spawn fail.
  std::optional<std::filesystem::path> folder;
  std::string message;
};

class SpawnFailureTest : public ::testing::TestWithParam<SpawnFailure> {};

TEST_P(SpawnFailureTest, FailsWithTheSystemText) {
  Command command;
  command.program = GetParam().program;
  command.working_dir = GetParam().folder;
  try {
    // A bad folder or program must be reported by spawn itself as an exception, not later as an
    // exit status.
    Child::spawn(command);
    FAIL() << "spawned";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

// The messages are the system's texts for ENOENT, ENOTDIR and EACCES. The last row tries to
// execute a folder, which the system refuses with a permission error even though the folder
// exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpawnFailureTest,
    ::testing::Values(SpawnFailure{"MissingFolder", "/bin/true", "/nonexistent/quenlow",
                                   "No such file or directory"},
                      SpawnFailure{"EmptyFolder", "/bin/true", "", "No such file or directory"},
                      SpawnFailure{"FileAsFolder", "/bin/true", "/etc/hostname", "Not a directory"},
                      SpawnFailure{"MissingProgram", "quenlow-no-such-program", std::nullopt,
                                   "No such file or directory"},
                      SpawnFailure{"Folder", "/tmp", std::nullopt, "Permission denied"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ChildTest, StdinIsNullUnlessPiped) {
  // cat must see end of file at once; with an inherited terminal it would wait for input and the
  // test would hang.
  EXPECT_EQ(stdout_of(shell("cat; echo end")), "end\n");
}

TEST(ChildTest, StdinPipeCarriesWritesUntilClosed) {
  Command command;
  command.program = "/bin/cat";
  command.stdin_mode = Stdio::pipe();
  Child child = Child::spawn(command);
  ASSERT_TRUE(child.write_stdin("hello "));
  ASSERT_TRUE(child.write_stdin("world"));
  // cat exits only at end of file, so without this the run below would have no end.
  child.close_stdin();
  std::string out;
  auto result = run(child, {}, [&](Stream, std::string_view bytes) { out.append(bytes); });
  EXPECT_EQ(out, "hello world");
  EXPECT_EQ(result.status, ExitStatus::exited(0));
  EXPECT_FALSE(child.write_stdin("late"));
}

TEST(ChildTest, WriteToAChildThatLeftFailsInsteadOfKillingUs) {
  Command command = shell("exit 0");
  command.stdin_mode = Stdio::pipe();
  Child child = Child::spawn(command);
  // Waiting first makes sure that the reader is gone, so the write meets a broken pipe instead of
  // filling one that is still open.
  child.wait(std::nullopt);
  std::string big(1 << 20, 'x');
  EXPECT_FALSE(child.write_stdin(big));  // EPIPE, not SIGPIPE
}

TEST(ChildTest, ABoundedWriteGivesUpWhenTheChildReadsNothing) {
  Command command = shell("sleep 1000");
  command.stdin_mode = Stdio::pipe();
  Child child = Child::spawn(command);
  std::string big(4 << 20, 'x');  // far more than a pipe holds
  auto started = Clock::now();
  // The child never reads, so the write stalls once the pipe is full and must return at the
  // deadline with an error number.
  EXPECT_EQ(child.write_stdin_until(big, started + 200ms), ETIMEDOUT);
  EXPECT_LT(Clock::now() - started, kWaitLimit);
  child.kill_and_reap(kWaitLimit);
  // The error tells the states apart: EPIPE while our end is open but the reader is dead, EBADF
  // once our end is closed. The last call has no deadline and must still return at once.
  EXPECT_EQ(child.write_stdin_until("x", Clock::now() + 1s), EPIPE);
  child.close_stdin();
  EXPECT_EQ(child.write_stdin_until("x", std::nullopt), EBADF);
}

TEST(ChildTest, DescriptorsAboveTwoAreClosedInTheChild) {
  int leaked = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  // Descriptors 0 to 2 are expected to be in use already, and a lower number would make the check
  // below meaningless.
  ASSERT_GE(leaked, 3);
  // $$ is the shell's own process id, so the script looks for the leaked number among its own
  // descriptors.
  std::string script =
      "[ -e /proc/$$/fd/" + std::to_string(leaked) + " ] && echo open || echo closed";
  std::string out = stdout_of(shell(script));
  ::close(leaked);
  EXPECT_EQ(out, "closed\n");
}

TEST(ChildTest, SignalsStartAtTheirDefaults) {
  // An ignored signal stays ignored across exec, so without a reset in the spawn the child would
  // inherit this setting.
  ignore_sigpipe();
  std::string out = stdout_of(shell("grep SigIgn /proc/self/status"));
  // The prefix is eight characters long, which is why the hex mask is read from position 8 below.
  ASSERT_EQ(out.rfind("SigIgn:\t", 0), 0u) << out;
  // Signals 1..31 (SIGPIPE among them) are not ignored; the C library's own real-time signals
  // above them are its business.
  auto ignored = std::stoull(out.substr(8), nullptr, 16);
  // Bit n-1 stands for signal n, so this mask covers signals 1 to 31; SIGPIPE, number 13, is bit
  // 12.
  EXPECT_EQ(ignored & 0x7FFFFFFFull, 0u) << out;
}

TEST(ChildTest, ChildLeadsItsOwnProcessGroup) {
  Child child = Child::spawn(shell("sleep 1000"));
  std::ifstream stat("/proc/" + std::to_string(child.pid()) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The program name stands in parentheses and may itself contain spaces or parentheses, so
  // parsing starts two characters after the last ")". The fields from there are state, parent and
  // process group.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string state;
  int parent = 0;
  int group = 0;
  fields >> state >> parent >> group;
  EXPECT_EQ(group, child.pid());
  EXPECT_NE(group, ::getpgrp());
}

TEST(ChildTest, NewSessionMakesTheChildASessionLeader) {
  Command command = shell("sleep 1000");
  command.grouping = Grouping::kNewSession;
  Child child = Child::spawn(command);
  // A process whose session id equals its own process id is the leader of that session.
  EXPECT_EQ(::getsid(child.pid()), child.pid());
}

TEST(ChildTest, AChildIsKilledWhenThisProgramEnds) {
  // PR_GET_PDEATHSIG (2), asked by the child of itself.
  Command command;
  // Python is started directly, not through a shell, because a forked child does not inherit the
  // parent-death signal and would report 0.
  command.program = "python3";
  command.args = {"-c",
                  "import ctypes; s = ctypes.c_int(); ctypes.CDLL(None).prctl(2, ctypes.byref(s)); "
                  "print(s.value)"};
  EXPECT_EQ(stdout_of(command), std::to_string(SIGKILL) + "\n");
}

TEST(ChildTest, AChildOutlivesTheThreadThatStartedIt) {
  Command command = shell("read line; echo \"alive $line\"");
  command.stdin_mode = Stdio::pipe();
  std::optional<Child> child;
  // Linux ties the parent-death signal to the thread that created the child, so a spawn made on
  // this short-lived thread itself would kill the child at the join. The script blocks in read
  // until the write below, which proves that it survived.
  std::thread([&] { child.emplace(Child::spawn(command)); }).join();
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->write_stdin("after\n"));
  child->close_stdin();
  std::string out;
  RunResult result = run(*child, {}, [&](Stream stream, std::string_view bytes) {
    if (stream == Stream::kStdout) out.append(bytes);
  });
  EXPECT_EQ(out, "alive after\n");
  EXPECT_EQ(result.status, ExitStatus::exited(0));
}

TEST(ChildTest, KillAllChildrenEndsEveryGroupStarted) {
  // Two sleeps put more than the shell into the group, so killing the shell alone would not pass
  // the last check.
  Child child = Child::spawn(shell("sleep 60 & sleep 60"));
  kill_all_children();
  // Ten seconds is well below the sleep of 60, so a child that merely finished by itself cannot
  // pass.
  auto status = child.wait(Clock::now() + 10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal(), SIGKILL);
  EXPECT_TRUE(testing::group_gone(child.pid()));
}

struct ExitCase {
  const char* name;
  std::string script;
  // For a child ended by a signal this is 128 plus the signal number: 9 gives 137 and 15 gives
  // 143.
  int code;
  std::optional<int> signal;
};

class ExitStatusTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitStatusTest, ReportsCodeOrSignal) {
  Child child = Child::spawn(shell(GetParam().script));
  auto status = child.wait(std::nullopt);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code(), GetParam().code);
  EXPECT_EQ(status->signal(), GetParam().signal);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExitStatusTest,
                         ::testing::Values(ExitCase{"Zero", "exit 0", 0, std::nullopt},
                                           ExitCase{"Three", "exit 3", 3, std::nullopt},
                                           ExitCase{"Max", "exit 255", 255, std::nullopt},
                                           ExitCase{"Killed", "kill -9 $$", 137, SIGKILL},
                                           ExitCase{"Terminated", "kill -TERM $$", 143, SIGTERM}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ChildTest, DroppingARunningChildKillsItsGroupAndReapsIt) {
  pid_t pid = 0;
  {
    // The inner block ends the child's lifetime while both sleeps run, and the pid is saved
    // because the object is gone afterwards.
    Child child = Child::spawn(shell("sleep 1000 & sleep 1000"));
    pid = child.pid();
  }
  EXPECT_TRUE(testing::group_gone(pid));
  // For a child already reaped waitpid returns -1; getting the pid back would mean that a zombie
  // was left behind.
  EXPECT_NE(::waitpid(pid, nullptr, WNOHANG), pid);  // already reaped: nothing to collect
}

TEST(ChildTest, NoDescriptorsLeakAcrossManyChildren) {
  int before = testing::open_descriptor_count();
  for (int i = 0; i < 50; ++i) {
    Command command = shell("echo out; echo err >&2");
    command.stdin_mode = Stdio::pipe();
    auto captured = run_captured(command);
    ASSERT_EQ(captured.stdout_bytes, "out\n");
  }
  // Failed spawns are counted too, since that path has to close whatever descriptors were opened
  // before the error.
  for (int i = 0; i < 10; ++i) {
    try {
      Command missing;
      missing.program = "/nonexistent/program";
      Child::spawn(missing);
    } catch (const Error&) {
    }
  }
  EXPECT_EQ(testing::open_descriptor_count(), before);
}

TEST(ChildTest, FromFdGivesTheChildThatDescriptor) {
  TempDir dir;
  auto file = dir.path() / "out.txt";
  // The descriptor is marked close-on-exec, yet the child must still receive it as its standard
  // output. The test closes its own copy right after the spawn, so the child's copy has to be
  // independent.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  Command command = shell("echo into-file");
  command.stdout_mode = Stdio::from_fd(fd);
  Child child = Child::spawn(command);
  ::close(fd);
  // Waiting first ensures that the line is in the file before it is read.
  EXPECT_EQ(child.wait(std::nullopt), ExitStatus::exited(0));
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "into-file");
}

TEST(ChildTest, WaitEndsOnCancellationAndDeadline) {
  Child child = Child::spawn(shell("sleep 1000"));
  auto start = Clock::now();
  // A wait that times out returns nothing and leaves the child running, so the next wait can use
  // the same child.
  EXPECT_FALSE(child.wait(Clock::now() + 100ms));
  runtime::CancellationToken token;
  std::thread canceller([&] {
    std::this_thread::sleep_for(50ms);
    token.cancel();
  });
  // There is no deadline here, so with a child that sleeps this long it is the token that must end
  // the wait.
  EXPECT_FALSE(child.wait(std::nullopt, &token));
  canceller.join();
  EXPECT_LT(Clock::now() - start, kWaitLimit);
  EXPECT_TRUE(child.kill_and_reap(kWaitLimit));
  // The status stays available after the reaping and names the signal that ended the child.
  EXPECT_EQ(child.exit_status(), ExitStatus::killed_by(SIGKILL));
}

}  // namespace
}  // namespace quenlow::process
