// Keeps a request inside 80 % of the model's context window by dropping the oldest assistant
// turns with the tool results that answer them. Only the request is touched, never storage.
#pragma once

#include <cstdint>
#include <vector>

#include "records/chat_completion_message.h"

namespace quenlow::services::context {

// When the estimate of `messages` is above 80 % of `context_window`, removes the oldest droppable
// units (an assistant message with its tool results, or a lone tool result) until the excess is
// covered, and inserts one system notice after the leading system messages. Returns true when
// it removed anything; otherwise `messages` is left exactly as it was. Never fails.
bool trim_context_messages(records::Conversation& messages, std::uint64_t context_window);

}  // namespace quenlow::services::context
