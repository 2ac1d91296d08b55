#include "services/agent/event_sink.h"

#include <exception>

namespace quenlow::services::agent {

void emit_event(const EventEmitter& emit, std::string_view event, std::string_view payload_json) {
  if (!emit) return;
  try {
    emit(event, payload_json);
  } catch (const std::exception&) {
    // Events are best effort: a window that cannot take one changes nothing for the run.
  }
}

}  // namespace quenlow::services::agent
