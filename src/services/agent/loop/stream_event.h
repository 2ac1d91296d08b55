// One event of a streamed reply applied to the reply: text and reasoning deltas,
// tool-call fragments, the finish reason, the usage, or an error the server reported inside
// the stream. Pure apart from the delta callback; one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "records/chat_completion_reply.h"
#include "services/agent/run/model_reply.h"

namespace quenlow::services::agent {

// Called for each non-empty delta, content before reasoning.
struct DeltaSink {
  std::function<void(std::string_view content)> content;
  std::function<void(std::string_view reasoning)> reasoning;
};

// The reader's memory between fragments: the key of the last fragment that carried an id.
struct FragmentState {
  std::optional<std::uint64_t> last_key;
};

// Applies `event` (its texts move into the reply). When it reports an error, answers the
// error's message (its "message" text, else "上游返回错误") and leaves the reply alone.
std::optional<std::string> apply_stream_event(records::ChatCompletionReply event, ModelReply& reply,
                                              FragmentState& fragments, const DeltaSink& sink);

// Merges one element of a delta's "tool_calls" into the table.
void merge_tool_call_fragment(ToolCallTable& table, const records::ReplyToolCall& fragment,
                              FragmentState& state);

}  // namespace quenlow::services::agent
