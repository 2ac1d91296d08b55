// Where events leave for the windows: an event name and its compact JSON payload, or several
// payloads of one name at once (the lines of one read of a child's output), which the host
// writes under one lock. The shell passes its host's emit; tests pass a recorder. Any thread, as
// the emitter allows.
//
// Every event is a record with its name as `kEvent`, one record per name (event_registry.h); it
// is sent by type, so its name and the keys and order of its payload live in the record alone:
//
//   records::emit(out, records::InterruptedEvent{chat_id});
#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "records/event_registry.h"
#include "records/payload_writer.h"
#include "support/json/io.h"

namespace quenlow::records {

// Sends one event, and several of one name at once; made from a function of one event alone, it
// sends several one by one. Several can also be written straight into the host's output, where
// the host takes them so (else they are gathered and sent as `each` sends them).
class EventEmitter {
 public:
  using One = std::function<void(std::string_view event, std::string_view payload_json)>;
  using Each =
      std::function<void(std::string_view event, std::span<const std::string_view> payloads_json)>;
  using Written = std::function<void(std::string_view event, const PayloadWriter& write)>;

  EventEmitter() = default;
  EventEmitter(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  template <class F>
  requires(std::is_invocable_v<F&, std::string_view, std::string_view> &&
           !std::same_as<std::remove_cvref_t<F>, EventEmitter>) EventEmitter(F one)
      : one_(std::move(one)) {}  // NOLINT(google-explicit-constructor)
  EventEmitter(One one, Each each) : one_(std::move(one)), each_(std::move(each)) {}
  EventEmitter(One one, Each each, Written written)
      : one_(std::move(one)), each_(std::move(each)), written_(std::move(written)) {}

  void operator()(std::string_view event, std::string_view payload_json) const {
    one_(event, payload_json);
  }
  // Sends one `event` per payload, in order.
  void each(std::string_view event, std::span<const std::string_view> payloads_json) const {
    if (each_) {
      each_(event, payloads_json);
      return;
    }
    for (std::string_view payload : payloads_json) one_(event, payload);
  }
  // Sends one `event` per payload that `write` appends, in order (nothing when it appends none).
  void write_each(std::string_view event, const PayloadWriter& write) const {
    if (written_) {
      written_(event, write);
      return;
    }
    std::string text;
    const std::vector<std::string_view> payloads = gather_payloads(write, text);
    if (!payloads.empty()) each(event, payloads);
  }
  explicit operator bool() const { return static_cast<bool>(one_); }

 private:
  One one_;
  Each each_;
  Written written_;
};

// Anything with `emit(name, payload_json)`: the application handle, a run, a tool's context.
template <class Out>
concept EventOut = requires(Out& out, std::string_view text) {
  out.emit(text, text);
};

// Sends the event; a missing emitter or a failure to send is ignored.
void emit_event(const EventEmitter& emit, std::string_view event, std::string_view payload_json);
// Sends one event per payload, as emit_event would.
void emit_events(const EventEmitter& emit, std::string_view event,
                 std::span<const std::string_view> payloads_json);
// Sends one event per payload that `write` appends, as emit_events would; `write` runs exactly
// once, also without an emitter or when the host takes nothing (its payloads are then dropped).
void write_events(const EventEmitter& emit, std::string_view event, const PayloadWriter& write);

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
