// Where events leave for the windows: an event name and its compact JSON payload. The shell
// passes its host's emit; tests pass a recorder. Any thread, as the emitter allows.
#pragma once

#include <functional>
#include <string_view>

namespace quenlow::records {

using EventEmitter = std::function<void(std::string_view event, std::string_view payload_json)>;

// Sends the event; a missing emitter or a failure to send is ignored.
void emit_event(const EventEmitter& emit, std::string_view event, std::string_view payload_json);

}  // namespace quenlow::records
