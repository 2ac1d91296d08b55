// Keeps a request inside 80 % of the model's context window by dropping the oldest assistant
// turns with the tool results that answer them. Only the request is touched, never storage.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "records/chat_completion_message.h"
#include "records/chat_completion_request.h"

namespace quenlow::services::context {

// When the estimate of `messages` is above 80 % of `context_window`, the list without the oldest
// droppable units (an assistant message with its tool results, or a lone tool result) that cover
// the excess, with one system notice of what went after the leading system messages; none when
// nothing is removed. Never fails.
std::optional<records::Conversation> trimmed_context_messages(const records::Conversation& messages,
                                                              std::uint64_t context_window);
// What that cut leaves out, given the estimate of each message already made
// (estimate_each_message of `messages`), so a caller that has counted the request counts it no
// more and sends it without copying it (records::LeftOut); none when nothing is removed.
std::optional<records::LeftOut> request_left_out(const records::Conversation& messages,
                                                 std::uint64_t context_window,
                                                 std::span<const std::uint64_t> message_tokens);

// The same in place: true when it removed anything; otherwise `messages` is left exactly as it
// was.
bool trim_context_messages(records::Conversation& messages, std::uint64_t context_window);

}  // namespace quenlow::services::context
