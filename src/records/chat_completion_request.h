// The body of a chat-completion request to the inference endpoint, written once from the
// conversation as it stands (no copy of it), keys in byte order. Built with designated
// initialisers, so the two flags side by side can never change places unseen:
//   {.messages = conversation, .model = model, .stream = false, .temperature = std::nullopt}
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/chat_completion_message.h"
#include "support/json/value.h"

namespace quenlow::records {

struct ChatCompletionRequest {
  const Conversation& messages;
  std::string_view model;
  std::optional<std::uint32_t> max_tokens = 16384;  // none: no "max_tokens"
  bool stream = true;
  bool parallel_tool_calls = true;          // sent (as true) only with tools
  std::optional<double> temperature = 0.8;  // none: no "temperature"
  const json::Value* tools = nullptr;       // an array; none or empty: no "tools", "tool_choice",
                                            // "parallel_tool_calls"
};

// The compact JSON body.
std::string request_body_text(const ChatCompletionRequest& request);

}  // namespace quenlow::records
