// The Bash tool's event: one decoded output line, or the final event with the exit code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/json/record.h"

namespace quenlow::services::tools {

// Keys in byte order; `exit_code` only in the final event.
struct BashOutput {
  static constexpr std::string_view kEvent = "bash:output";

  std::string chat_id;
  std::string chunk;  // one decoded line with its terminator; "" in the final event
  bool done = false;
  std::optional<std::int32_t> exit_code;
  std::string stream;  // "stdout" or "stderr"; "stdout" in the final event

  static constexpr auto json_record() {
    return json::record("BashOutput", json::field("chat_id", &BashOutput::chat_id),
                        json::field("chunk", &BashOutput::chunk),
                        json::field("done", &BashOutput::done),
                        json::field("exit_code", &BashOutput::exit_code, json::kSkipIfNone),
                        json::field("stream", &BashOutput::stream));
  }
};

}  // namespace quenlow::services::tools
