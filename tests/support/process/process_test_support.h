// Test helpers for child processes: shell commands, descriptor counts, process-group checks.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/process/command.h"
#include "support/wait_limit.h"

namespace quenlow::process::testing {

// `/bin/sh -c script`, output piped, stdin from /dev/null.
inline Command shell(std::string script) {
  Command command;
  command.program = "/bin/sh";
  command.args = {"-c", std::move(script)};
  return command;
}

// Number of open descriptors of this process.
inline int open_descriptor_count() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count - 1;  // the iterator's own descriptor
}

// True when no process is left in group `pgid`, waiting for the kernel and init to finish off
// killed members.
inline bool group_gone(pid_t pgid) {
  return poll_until([&] { return ::kill(-pgid, 0) != 0; });
}

}  // namespace quenlow::process::testing
