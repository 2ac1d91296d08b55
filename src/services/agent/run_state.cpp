/*
 * Holds a run's input and environment, and passes its events and trace lines to the environment's
 * callbacks.
 */
#include "services/agent/run_state.h"

#include <utility>

#include "services/agent/run_events.h"

namespace quenlow::services::agent {

RunState::RunState(const AgentEnvironment& env, AgentRunInput run_input)
    : input(std::move(run_input)), env_(env) {}

void RunState::emit(std::string_view event, std::string_view payload_json) const {
  records::emit_event(env_.emit, event, payload_json);
}

void RunState::trace(std::string_view line) const {
  if (env_.trace) env_.trace(line);
}

void RunState::mark_interrupted() {
  // Later calls return here, so the interruption is announced once however many places notice it.
  if (interrupted) return;
  interrupted = true;
  emit("agent:interrupted", chat_id_payload(chat_id()));
}

}  // namespace quenlow::services::agent
