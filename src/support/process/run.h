// Running a started child to its end: its output handed on as it arrives, a time-out and a
// cancellation token that kill its whole group, and a bounded read of pipes that a background
// grandchild keeps open after the child itself has exited.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/process/child.h"

namespace quenlow::runtime {
class CancellationToken;
}

namespace quenlow::process {

struct RunLimits {
  // When the run times out (see deadline_after); none = no limit. A past deadline times out at
  // once.
  Deadline deadline;
  // Cancelling it ends the run like a time-out does.
  const runtime::CancellationToken* cancel = nullptr;
  // How long output is still read once the child has exited: a background process that
  // inherited the pipes may keep them open for ever.
  std::chrono::milliseconds drain_after_exit{1000};
  // How long to wait for the child to die once its group has been killed.
  std::chrono::milliseconds reap_bound{2000};
};

enum class RunEnd {
  kExited,     // the child ended by itself (`status` holds how)
  kTimedOut,   // the time-out passed: the group was killed
  kCancelled,  // the token was cancelled: the group was killed
};

struct RunResult {
  RunEnd end = RunEnd::kExited;
  // How the child ended; none only when it outlived the reap bound after the kill.
  std::optional<ExitStatus> status;
  // True when reading stopped at the drain bound while some pipe was still open.
  bool output_cut = false;
};

// Receives each piece of output as it is read, on the thread that called run().
using OutputHandler = std::function<void(Stream stream, std::string_view bytes)>;

// Reads the child's output until both pipes end, the child has exited and (after the exit) the
// drain bound has passed, or the time-out / cancellation comes first; then kills the whole
// group on time-out or cancellation. Throws Error when waiting for the child fails.
RunResult run(Child& child, const RunLimits& limits, const OutputHandler& on_output);

// The moment `timeout` after `start`; none when it lies beyond what the clock can represent.
template <class Rep, class Period>
Deadline deadline_after(Clock::time_point start, std::chrono::duration<Rep, Period> timeout) {
  using Unit = std::chrono::duration<Rep, Period>;
  if (timeout <= Unit::zero()) return start;
  auto room = std::chrono::duration_cast<Unit>(Clock::time_point::max() - start);
  if (timeout >= room) return std::nullopt;
  return start + std::chrono::duration_cast<Clock::duration>(timeout);
}

struct CapturedRun {
  RunResult result;
  std::string stdout_bytes;
  std::string stderr_bytes;
};

// Starts `command` and collects all of its output. Throws Error when it cannot be started.
CapturedRun run_captured(const Command& command, const RunLimits& limits = {});

}  // namespace quenlow::process
