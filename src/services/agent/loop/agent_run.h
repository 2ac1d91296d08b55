// The course of one run (internal to the agent loop): preparation, then iterations behind the
// iteration guard (iteration.h for the request and reply), then the end of the run
// (run_end.h). The run's values live in RunState.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "services/account/inference_client.h"
#include "services/agent/run/agent_state.h"
#include "services/agent/run/run_state.h"

namespace quenlow::services::agent {

class AgentRun {
 public:
  AgentRun(const AgentEnvironment& env, AgentRunInput input);

  // Runs the turn; answers the final text or throws AgentError with the run's error text.
  std::string run();

 private:
  // The base prompt, the registration (after the replaced run's ending), the request text,
  // the history, the user's row, the first-message stage, the automatic compaction and the
  // before-loop stage.
  void prepare();
  // Compacts the chat once when the conversation nears the context window: estimate + 16000
  // above 0.8 of the window. A success rebuilds the conversation from the rows.
  void compact_near_window();
  // The iteration guard: turn limit, interruption, controls, budget, context usage and
  // trimming. False when the loop ends here.
  bool guard(std::uint64_t index);
  void apply_control();
  void report_context_usage();

  RunState state_;
  account::InferenceClient client_;
  std::optional<RunRegistration> registration_;
};

}  // namespace quenlow::services::agent
