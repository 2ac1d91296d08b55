// The body of a chat-completion request to the inference endpoint, written once from the
// conversation as it stands (no copy of it, also when the request leaves messages out), keys in
// byte order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/chat_completion_message.h"
#include "support/json/value.h"

namespace quenlow::records {

// What a request leaves out of its conversation to fit the model's window: ranges of messages,
// and the note it sends in their stead.
struct LeftOut {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;  // [begin, end), in order, apart
  std::size_t note_at = 0;                                  // the note goes before this message
  ChatCompletionMessage note;
};

// Calls `visit` with each message a request sends of `messages` when it leaves out `left_out`
// (none: all of them), in order.
template <typename Visit>
void for_each_sent(const Conversation& messages, const LeftOut* left_out, Visit&& visit) {
  if (!left_out) {
    for (const ChatCompletionMessage& message : messages) visit(message);
    return;
  }
  std::size_t range = 0;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i == left_out->note_at) visit(left_out->note);
    while (range < left_out->ranges.size() && left_out->ranges[range].second <= i) ++range;
    const bool left = range < left_out->ranges.size() && left_out->ranges[range].first <= i;
    if (!left) visit(messages[i]);
  }
}

// The messages a request leaving out `left_out` sends, as a list of their own.
Conversation sent_messages(const Conversation& messages, const LeftOut& left_out);

struct ChatCompletionRequest {
  const Conversation& messages;
  std::string_view model;
  std::optional<std::uint32_t> max_tokens = 16384;  // none: no "max_tokens"
  bool stream = true;
  bool parallel_tool_calls = true;          // sent (as true) only with tools
  std::optional<double> temperature = 0.8;  // none: no "temperature"
  const json::Value* tools = nullptr;       // an array; none or empty: no "tools", "tool_choice",
                                            // "parallel_tool_calls"
  const LeftOut* left_out = nullptr;        // none: the whole conversation is sent
};

// The compact JSON body.
std::string request_body_text(const ChatCompletionRequest& request);

}  // namespace quenlow::records
