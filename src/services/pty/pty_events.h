// The payloads of the terminal events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/json/record.h"

namespace quenlow::services::pty {

// Terminal output: the Base64 text of 1 to 8192 bytes exactly as read.
struct PtyOutputEvent {
  static constexpr std::string_view kEvent = "pty:output";

  std::string id;
  std::string data;

  static constexpr auto json_record() {
    return json::record("PtyOutputEvent", json::field("id", &PtyOutputEvent::id),
                        json::field("data", &PtyOutputEvent::data));
  }
};

// The session's shell ended; `code` none when unknown (killed, or the check failed).
struct PtyExitEvent {
  static constexpr std::string_view kEvent = "pty:exit";

  std::string id;
  std::optional<std::uint32_t> code;

  static constexpr auto json_record() {
    return json::record("PtyExitEvent", json::field("id", &PtyExitEvent::id),
                        json::field("code", &PtyExitEvent::code));
  }
};

}  // namespace quenlow::services::pty
