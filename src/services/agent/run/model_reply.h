// One reply of the model: what the stream reader or the whole-reply reader collected from one
// response of the inference endpoint, read by the turn outcome. A fresh one for each request.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "records/events.h"

namespace quenlow::services::agent {

// One tool call of the reply, possibly assembled from fragments.
struct StreamedToolCall {
  std::string id;  // empty until the model gives one
  std::string name;
  std::string arguments;  // the argument JSON as the model wrote it, never replaced by a repair
};

// The reply's tool calls by key, in ascending key order.
using ToolCallTable = std::map<std::uint64_t, StreamedToolCall>;

struct ModelReply {
  std::string content;
  std::string reasoning;
  ToolCallTable tool_calls;
  std::string finish_reason;  // empty when the reply named none
  std::optional<records::TokenUsage> last_usage;

  bool has_text() const { return !content.empty() || !reasoning.empty(); }
};

}  // namespace quenlow::services::agent
