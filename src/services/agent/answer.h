// What one model answer brought: filled by the stream reader or the whole-answer reader, read by
// the turn outcome. Reset when each answer starts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "records/events.h"

namespace quenlow::services::agent {

// One tool call of the answer, possibly assembled from fragments.
struct StreamedToolCall {
  std::string id;  // empty until the model gives one
  std::string name;
  std::string arguments;  // the argument JSON as the model wrote it, never replaced by a repair
};

// The answer's tool calls by key, in ascending key order.
using ToolCallTable = std::map<std::uint64_t, StreamedToolCall>;

struct AnswerValues {
  std::string content;
  std::string reasoning;
  ToolCallTable tool_calls;
  std::string finish_reason;  // empty when the answer named none
  std::optional<records::TokenUsage> last_usage;

  void reset() { *this = AnswerValues{}; }
};

}  // namespace quenlow::services::agent
