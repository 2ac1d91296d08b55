/*
 * Produces what a request sends, as a message list or as JSON text. Both go through for_each_sent,
 * so they agree on which messages are left out and where the note stands.
 */
#include "records/chat_completion_request.h"

#include <nlohmann/json.hpp>

#include "support/json/codec.h"
#include "support/json/writer.h"

namespace quenlow::records {

Conversation sent_messages(const Conversation& messages, const LeftOut& left_out) {
  Conversation sent;
  // One more than the conversation, for the note.
  sent.reserve(messages.size() + 1);
  for_each_sent(messages, &left_out,
                [&sent](const ChatCompletionMessage& message) { sent.push_back(message); });
  return sent;
}

std::string request_body_text(const ChatCompletionRequest& request) {
  // An empty tool array counts as no tools, which drops all three tool keys together.
  const bool has_tools = request.tools && request.tools->is_array() && !request.tools->empty();
  std::string out;
  json::Writer writer(out);
  writer.begin_object();
  // Optional keys are written in their byte-order place, so a new key must be slotted in, not
  // appended.
  if (request.max_tokens) {
    writer.key("max_tokens");
    writer.unsigned_integer(*request.max_tokens);
  }
  writer.key("messages");
  writer.begin_array();
  // With five messages, range [1, 3) and note_at 1, this writes message 0, the note, then messages
  // 3 and 4.
  for_each_sent(request.messages, request.left_out,
                [&writer](const ChatCompletionMessage& message) {
                  json::Codec<ChatCompletionMessage>::write(writer, message);
                });
  writer.end_array();
  writer.key("model");
  writer.string(request.model);
  if (has_tools && request.parallel_tool_calls) {
    writer.key("parallel_tool_calls");
    writer.boolean(true);
  }
  writer.key("stream");
  writer.boolean(request.stream);
  if (request.temperature) {
    writer.key("temperature");
    writer.number(*request.temperature);
  }
  if (has_tools) {
    writer.key("tool_choice");
    writer.string("auto");
    writer.key("tools");
    writer.value(*request.tools);
  }
  writer.end_object();
  return out;
}

}  // namespace quenlow::records
