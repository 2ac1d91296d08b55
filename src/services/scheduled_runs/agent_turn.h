// How a scheduled run reaches the agent loop: one turn in a chat the run has created. Set-up
// registers a runner over run_agent_loop (scheduler_app.h); tests register one that records the
// turn instead.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "services/agent/run/run_options.h"

namespace quenlow::services::scheduler {

// One agent turn of a scheduled run.
struct AgentTurn {
  std::string chat_id;
  std::string text;  // the mentions, then the message
  std::filesystem::path work_dir;
  agent::AgentRunOptions options;
};

class AgentTurnRunner {
 public:
  // The name commands know it by.
  static constexpr std::string_view kStateName = "agentTurnRunner";

  // Runs the turn and returns when it has ended: none when it ended well, else its error text.
  // May throw; callers treat an exception's text as the error. Blocking, on the calling thread.
  using Run = std::function<std::optional<std::string>(const AgentTurn& turn)>;

  explicit AgentTurnRunner(Run run) : run_(std::move(run)) {}

  std::optional<std::string> run(const AgentTurn& turn) const { return run_(turn); }

 private:
  Run run_;
};

}  // namespace quenlow::services::scheduler
