// What one iteration of the loop leads to.
#pragma once

namespace quenlow::services::agent {

enum class Step {
  kNext,         // another iteration (tool results, a continuation, a retry, goal evaluation)
  kFinished,     // the final answer is stored
  kInterrupted,  // the run was cancelled while a reply arrived or tools ran
  kQuietEnd,     // the tool stage ended the run after repeated failures
};

}  // namespace quenlow::services::agent
