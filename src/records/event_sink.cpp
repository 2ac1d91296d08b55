#include "records/event_sink.h"

#include <exception>
#include <string>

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

void write_events(const EventEmitter& emit, std::string_view event, const PayloadWriter& write) {
  bool written = false;
  std::exception_ptr own_failure;  // the writer's own, which is not the host's to swallow
  const PayloadWriter once = [&](const PayloadFrame& frame) {
    written = true;
    try {
      write(frame);
    } catch (...) {
      own_failure = std::current_exception();
      throw;
    }
  };
  if (emit) {
    try {
      emit.write_each(event, once);
    } catch (const std::exception&) {
      // As for one event: best effort.
    }
  }
  if (own_failure) std::rethrow_exception(own_failure);
  if (!written) {
    std::string dropped;
    write(PayloadFrame{dropped, "", ""});
  }
}

}  // namespace quenlow::records
