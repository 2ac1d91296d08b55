// Test helpers for child processes: shell commands, descriptor counts, process-group checks.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/process/command.h"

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

// True when no process is left in group `pgid`, waiting up to `bound` for the kernel and init
// to finish off killed members.
inline bool group_gone(pid_t pgid, std::chrono::milliseconds bound = std::chrono::seconds(3)) {
  auto until = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < until) {
    if (::kill(-pgid, 0) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace quenlow::process::testing
