// A streamed command run: one command line through /bin/sh -c, each line of its standard output
// and standard error sent as an "executor:output" event as it is read, a time-out that ends the
// run's whole process group, and one closing event with the exit code.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "records/event_sink.h"

namespace quenlow::runtime {
class CancellationToken;
}

namespace quenlow::services::executor {

// A run that could not start; what() is the answer ("启动进程失败: {}").
class ExecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandRequest {
  std::string session_id;
  std::string command;
  std::optional<std::string> cwd;             // none = this process's folder
  std::optional<std::uint64_t> timeout_secs;  // none = 300
};

struct CommandRunOptions {
  // How long output is still read once the shell has exited: a background process that kept
  // the pipes cannot hold the run longer than this.
  std::chrono::milliseconds drain_after_exit{2000};
  // Pacing of the line events. The page acknowledges none, so past these rates reading pauses:
  // the pipes fill and the command waits in its writes. No line is dropped and nothing queues
  // here; a command that out-writes the page is slowed (its time-out still counts). 0 = none.
  double lines_per_second = 20000;
  double line_burst = 20000;
  double bytes_per_second = 16.0 * 1024 * 1024;
  double byte_burst = 4.0 * 1024 * 1024;
  std::string shell = "/bin/sh";
};

// The default time-out in seconds.
inline constexpr std::uint64_t kDefaultTimeoutSecs = 300;
// Exit codes of a run that did not end by itself.
inline constexpr std::int32_t kWaitFailed = -1;
inline constexpr std::int32_t kTimedOut = -2;

// Runs `request` to its end and answers its exit code (the shell's; 128 + n for a signal n;
// kWaitFailed; kTimedOut). Standard input is /dev/null. A line is what ends with LF (then one
// CR before it is dropped too), or the rest at the end; a line that is not UTF-8 ends the
// events of its stream, whose output is still read and thrown away. The closing event comes
// last. Throws ExecError when the shell cannot be started, before any event. `cancel` (the
// program's end) ends the run like a failed wait. Blocks; any thread.
std::int32_t execute_command_streaming(const CommandRequest& request,
                                       const records::EventEmitter& emit,
                                       const runtime::CancellationToken* cancel,
                                       const CommandRunOptions& options = {});

}  // namespace quenlow::services::executor
