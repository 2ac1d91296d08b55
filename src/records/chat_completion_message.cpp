/*
 * Builds the messages of each role by positional initialisation, so the values must follow the
 * member order of ChatCompletionMessage: content, reasoning_content, role, tool_call_id,
 * tool_calls. Members left as nullopt are not written to the request.
 */
#include "records/chat_completion_message.h"

#include <utility>

namespace quenlow::records {

ChatCompletionMessage system_message(std::string text) {
  return {std::move(text), std::nullopt, "system", std::nullopt, std::nullopt};
}

ChatCompletionMessage user_message(std::string text) {
  return {std::move(text), std::nullopt, "user", std::nullopt, std::nullopt};
}

ChatCompletionMessage assistant_message(std::string content, std::string reasoning) {
  std::optional<std::string> reasoning_content;
  if (!reasoning.empty()) reasoning_content = std::move(reasoning);
  return {std::move(content), std::move(reasoning_content), "assistant", std::nullopt,
          std::nullopt};
}

ChatCompletionMessage tool_result_message(std::string tool_call_id, std::string content) {
  return {std::move(content), std::nullopt, "tool", std::move(tool_call_id), std::nullopt};
}

const std::string* content_text(const ChatCompletionMessage& message) {
  // Points into `message`, so it holds only while that message lives and its content is not
  // replaced.
  return std::get_if<std::string>(&message.content);
}

}  // namespace quenlow::records
