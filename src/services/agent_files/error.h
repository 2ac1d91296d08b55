// The error of the agent-folder operations; its text is what commands answer unchanged.
#pragma once

#include <stdexcept>

namespace quenlow::services::agent_files {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quenlow::services::agent_files
