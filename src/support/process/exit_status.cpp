/*
 * Turns a wait status word into an exit code or a signal number, and words either one for logs.
 */
#include "support/process/exit_status.h"

#include <sys/wait.h>

#include <cstring>

namespace quenlow::process {

ExitStatus ExitStatus::from_wait_status(int status) {
  if (WIFSIGNALED(status)) return killed_by(WTERMSIG(status));
  return exited(WEXITSTATUS(status));
}

std::string ExitStatus::describe() const {
  if (!signal_) return "exit code " + std::to_string(code_);
  // Null for a number that is no valid signal; the text then ends after the number.
  const char* name = ::sigdescr_np(*signal_);
  return "signal " + std::to_string(*signal_) + (name ? std::string(" (") + name + ")" : "");
}

}  // namespace quenlow::process
