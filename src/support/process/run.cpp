/*
 * Drives a child to its end by handling one poll event at a time. run() passes output to the
 * handler and moves from the caller's deadline to the drain deadline once the child has exited. A
 * time-out or cancellation before the exit kills the child, while one after it only gives up on
 * the pipes. run_captured() spawns the child and collects both streams through the same loop.
 */
#include "support/process/run.h"

namespace quenlow::process {
namespace {

void stop_reading_all(Child& child) {
  child.stop_reading(Stream::kStdout);
  child.stop_reading(Stream::kStderr);
}

}  // namespace

RunResult run(Child& child, const RunLimits& limits, const OutputHandler& on_output) {
  Deadline drain_deadline;
  RunResult result;
  for (;;) {
    PollEvent event =
        child.poll(child.exit_status() ? drain_deadline : limits.deadline, limits.cancel);
    switch (event.kind) {
      case PollEvent::Kind::kOutput:
        // Without a handler the output is still read, then dropped.
        if (on_output) on_output(event.stream, event.bytes);
        break;
      case PollEvent::Kind::kStreamEnd:
        break;
      case PollEvent::Kind::kExited:
        // The child's own time-out no longer applies; only the drain bound does.
        drain_deadline = Clock::now() + limits.drain_after_exit;
        break;
      case PollEvent::Kind::kFinished:
        result.status = child.exit_status();
        return result;
      case PollEvent::Kind::kTimedOut:
      case PollEvent::Kind::kCancelled:
        // Here result.end stays kExited, even if the token was cancelled during the drain, because
        // the child had already ended by itself.
        if (child.exit_status()) {
          // Exited, and a grandchild still holds a pipe: stop reading there.
          result.output_cut = true;
          result.status = child.exit_status();
          stop_reading_all(child);
          return result;
        }
        result.end =
            event.kind == PollEvent::Kind::kTimedOut ? RunEnd::kTimedOut : RunEnd::kCancelled;
        child.kill_and_reap(limits.reap_bound);
        // Read only after the kill, and still empty when the child was not reaped within the
        // bound.
        result.status = child.exit_status();
        stop_reading_all(child);
        return result;
    }
  }
}

CapturedRun run_captured(const Command& command, const RunLimits& limits) {
  Child child = Child::spawn(command);
  CapturedRun captured;
  captured.result = run(child, limits, [&](Stream stream, std::string_view bytes) {
    (stream == Stream::kStdout ? captured.stdout_bytes : captured.stderr_bytes).append(bytes);
  });
  return captured;
}

}  // namespace quenlow::process
