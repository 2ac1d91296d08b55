// The outcome of one compaction run, as the caller receives it and as the event carries it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/run_events.h"
#include "support/json/record.h"
#include "support/json/value.h"

namespace quenlow::services::context {

struct CompactionResult {
  std::string kind;                   // "noop", "success" or "failure"
  std::uint64_t original_tokens = 0;  // estimated context before compaction
  std::uint64_t new_tokens = 0;       // after; equal to original_tokens unless "success"
  double freed_percent = 0;           // 0 to 99
  bool is_auto = false;               // the caller's auto flag
  std::optional<std::string> error;   // the failure message; none for noop and success

  static constexpr auto json_record() {
    return json::record("CompactionResult", json::field("kind", &CompactionResult::kind),
                        json::field("original_tokens", &CompactionResult::original_tokens),
                        json::field("new_tokens", &CompactionResult::new_tokens),
                        json::field("freed_percent", &CompactionResult::freed_percent),
                        json::field("auto", &CompactionResult::is_auto),
                        json::field("error", &CompactionResult::error));
  }
};

// The agent:context_compacted event of the chat's result.
records::ContextCompactedEvent context_compacted_event(std::string_view chat_id,
                                                       const CompactionResult& result);

}  // namespace quenlow::services::context
