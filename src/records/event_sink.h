// Where events leave for the windows: an event name and its compact JSON payload. The shell
// passes its host's emit; tests pass a recorder. Any thread, as the emitter allows.
//
// Every event is a record with its name as `kEvent`, one record per name (event_registry.h); it
// is sent by type, so its name and the keys and order of its payload live in the record alone:
//
//   records::emit(out, records::InterruptedEvent{chat_id});
#pragma once

#include <concepts>
#include <functional>
#include <string_view>

#include "records/event_registry.h"
#include "support/json/io.h"

namespace quenlow::records {

using EventEmitter = std::function<void(std::string_view event, std::string_view payload_json)>;

// Anything with `emit(name, payload_json)`: the application handle, a run, a tool's context.
template <class Out>
concept EventOut = requires(Out& out, std::string_view text) {
  out.emit(text, text);
};

// Sends the event; a missing emitter or a failure to send is ignored.
void emit_event(const EventEmitter& emit, std::string_view event, std::string_view payload_json);

// Sends `payload` as its event through `emit`; a missing emitter or a failure is ignored.
template <Event E>
void emit(const EventEmitter& emit_to, const E& payload) {
  emit_event(emit_to, E::kEvent, json::write(payload));
}

// Sends `payload` as its event through `out.emit`.
template <EventOut Out, Event E>
void emit(Out& out, const E& payload) {
  out.emit(E::kEvent, json::write(payload));
}

}  // namespace quenlow::records
