#include "records/event_sink.h"

#include <exception>

namespace quenlow::records {

void emit_event(const EventEmitter& emit, std::string_view event, std::string_view payload_json) {
  if (!emit) return;
  try {
    emit(event, payload_json);
  } catch (const std::exception&) {
    // Events are best effort: a window that cannot take one changes nothing for the sender.
  }
}

void emit_events(const EventEmitter& emit, std::string_view event,
                 std::span<const std::string_view> payloads_json) {
  if (!emit) return;
  try {
    emit.each(event, payloads_json);
  } catch (const std::exception&) {
    // As for one event: best effort.
  }
}

}  // namespace quenlow::records
