// A running child process: started from a Command in its own process group (or session), its
// pipes read through one poll loop, its whole group killed on demand, always reaped.
#pragma once

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string_view>

#include "support/process/command.h"
#include "support/process/exit_status.h"

namespace quenlow::runtime {
class CancellationToken;
}

namespace quenlow::process {

enum class Stream { kStdout, kStderr };

// "stdout" / "stderr".
std::string_view to_string(Stream stream);

using Clock = std::chrono::steady_clock;
// A moment to stop waiting at; none = wait as long as it takes.
using Deadline = std::optional<Clock::time_point>;

// The first thing Child::poll saw.
struct PollEvent {
  enum class Kind {
    kOutput,     // `bytes` arrived on `stream`
    kStreamEnd,  // `stream` reached its end: every writer closed it, or reading it failed
    kExited,     // the child ended and was reaped; exit_status() answers from now on
    kTimedOut,   // the deadline came first
    kCancelled,  // the token was cancelled first
    kFinished,   // nothing left to wait for: the child is reaped and no output pipe is open
  };
  Kind kind = Kind::kFinished;
  Stream stream = Stream::kStdout;
  std::string_view bytes;  // kOutput only; valid until the next call on the Child
};

class Child {
 public:
  // Starts `command`. Every descriptor this layer makes is close-on-exec, descriptors above 2 are
  // closed in the child, its signal mask is cleared and every signal disposition reset (so an
  // ignored SIGPIPE of this process is not inherited), and it gets SIGKILL when this program
  // ends, however it ends. Ignores SIGPIPE in this process on first use. Throws Error with the
  // system's text when the program, the working folder or a pipe fails. Any thread.
  static Child spawn(const Command& command);

  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // A child that still runs has its whole group killed and is reaped (blocking until it is).
  ~Child();

  int pid() const;
  // Known once the child has been reaped.
  std::optional<ExitStatus> exit_status() const;
  // True while this side still reads `stream` (it was piped and has not ended).
  bool output_open(Stream stream) const;

  // Writes all of `bytes` to the child's standard input (blocking while the pipe is full). False
  // when there is no stdin pipe or the child closed its end. Callable from another thread than
  // the one polling.
  bool write_stdin(std::string_view bytes);
  // The same, waiting for room in the pipe at most until `deadline` or the token's cancellation.
  // 0 when every byte went in, else the errno value: ETIMEDOUT at the deadline, ECANCELED on
  // cancellation (part of `bytes` may have been written then), EBADF without a stdin pipe,
  // EPIPE when the child closed its end. Not while another thread polls with another token.
  int write_stdin_until(std::string_view bytes, Deadline deadline,
                        const runtime::CancellationToken* cancel = nullptr);
  // Closes the stdin pipe, so the child reads end of file.
  void close_stdin();

  // Waits for the first of: output on an open pipe, the end of a pipe, the child's exit (only
  // while `watch_exit`), the deadline, the token's cancellation. Output of both pipes is served
  // in turn, so neither starves. Throws Error when waiting for the child fails. One thread at a
  // time.
  PollEvent poll(Deadline deadline, const runtime::CancellationToken* cancel = nullptr,
                 bool watch_exit = true);
  // Stops reading `stream` and closes this side of its pipe (a writer then gets EPIPE).
  void stop_reading(Stream stream);

  // Reaps the child if it has ended, without waiting.
  std::optional<ExitStatus> try_wait();
  // Waits for the child's exit only (output is not read: with piped output, use poll instead).
  // None when the deadline or the token came first.
  std::optional<ExitStatus> wait(Deadline deadline,
                                 const runtime::CancellationToken* cancel = nullptr);

  // Sends `signal` to the child's whole process group (to the child alone while it runs outside
  // that group). Nothing happens once the group is gone.
  void kill_group(int signal = SIGKILL);
  // Kills the whole group and reaps the child, waiting at most `bound`. True when reaped (the
  // destructor reaps a child that outlives the bound).
  bool kill_and_reap(std::chrono::milliseconds bound);

 private:
  struct State;
  explicit Child(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

// Kills the whole process group of every child started here and not reaped yet: what the
// children started themselves, which no parent-death signal reaches. For the program's end. Any
// thread.
void kill_all_children();

// The program's own SIGPIPE disposition set to "ignore" (a write to a closed pipe then fails
// with EPIPE instead of ending the program). Idempotent; spawn() calls it.
void ignore_sigpipe();

}  // namespace quenlow::process
