// The one error type inside the agent loop: its text is the run's error result, unchanged.
#pragma once

#include <stdexcept>

namespace quenlow::services::agent {

class AgentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quenlow::services::agent
