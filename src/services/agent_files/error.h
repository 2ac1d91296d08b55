// The error of the agent-folder operations; its text is what commands answer unchanged.
#pragma once

#include <stdexcept>

#include "support/file/error_text.h"

namespace quenlow::services::agent_files {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws Error with the system's description of `error`, an errno value.
[[noreturn]] inline void throw_errno(int error) {
  throw Error(file::system_error_text(error));
}

}  // namespace quenlow::services::agent_files
