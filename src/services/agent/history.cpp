/*
 * Turns a chat's stored rows into the messages of a request and supplies the helpers that extend
 * them during a run. build_history_messages puts the system prompt first, then any summary, and
 * hands the rows to messages_from_rows, which parses each row's parts and appends a user or an
 * assistant message. User text without images goes through push_user_text, which may merge it into
 * the message before, so the order of calls shapes the result. The helpers change the caller's
 * containers in place and keep no state of their own.
 */
#include "services/agent/history.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <optional>

#include "db/queries.h"
#include "services/agent/agent_error.h"
#include "services/agent/message_parts.h"
#include "services/context/compaction.h"
#include "support/json/json.h"

namespace quenlow::services::agent {
namespace {

// The stored parts as an array; anything that is not a JSON array counts as no parts.
json::Value parse_parts(const std::string& parts) {
  // A malformed row must not make the whole chat unreadable, so a parse error is swallowed and
  // ends in the same empty array as valid JSON of another shape.
  try {
    json::Value value = json::parse(parts);
    if (value.is_array()) return value;
  } catch (const std::exception&) {
  }
  return json::Value::array();
}

// The string member `key` of `part`, or null.
const std::string* string_member(const json::Value& part, const char* key) {
  // The pointer returned below points into `part`, so it is good only while that value lives
  // unchanged.
  if (!part.is_object()) return nullptr;
  auto found = part.find(key);
  if (found == part.end() || !found->is_string()) return nullptr;
  return found->get_ptr<const std::string*>();
}

// Unlike append_line, an empty value still adds its line break: "a" joined with "" becomes "a\n".
void join_line(std::string& target, const std::string& value) {
  if (!target.empty()) target += '\n';
  target += value;
}

// Takes each row whose role is not "user" and keeps that role as stored. Parts are picked by their
// keys rather than their type, so a part holding both "text" and "reasoning" adds to both strings.
void push_assistant_row(Conversation& messages, const db::Message& row, const json::Value& parts) {
  std::string text;
  std::string reasoning;
  for (const json::Value& part : parts) {
    if (const std::string* value = string_member(part, "text")) join_line(text, *value);
    if (const std::string* value = string_member(part, "reasoning")) join_line(reasoning, *value);
  }
  // A row that holds nothing but tool calls, for example, leaves no message at all instead of an
  // empty one.
  if (text.empty() && reasoning.empty()) return;
  ChatCompletionMessage message;
  message.role = row.role;
  message.content = std::move(text);
  if (!reasoning.empty()) message.reasoning_content = std::move(reasoning);
  messages.push_back(message_value(message));
}

bool has_type(const json::Value& part, std::string_view type) {
  const std::string* value = string_member(part, "type");
  return value && *value == type;
}

// Text parts are run together with no separator, unlike an assistant row's: "a" and "b" give "ab".
// Image parts are copied whole, and with `include_images` false they are dropped.
void push_user_row(Conversation& messages, const json::Value& parts, bool include_images) {
  std::string text;
  std::vector<json::Value> images;
  for (const json::Value& part : parts) {
    if (has_type(part, "text")) {
      if (const std::string* value = string_member(part, "text")) text += *value;
    } else if (include_images && has_type(part, "image_url")) {
      images.push_back(part);
    }
  }
  // Without images the text takes the plain string path, where it can merge with a user message
  // before it. A row with images is sent even when it has no text.
  if (images.empty()) {
    if (!text.empty()) push_user_text(messages, text);
    return;
  }
  push_user_message(messages, text, images);
}

bool text_ends_with(const std::string& content, std::string_view text) {
  if (content == text) return true;
  // Equality is settled above, so content that is not longer cannot match. This also keeps the
  // index of the character before the suffix from wrapping below zero. For "x\nb" and "b" that
  // index is 1, a line break, so it matches; "ab" and "b" finds 'a' at index 0 and does not.
  if (content.size() <= text.size()) return false;
  return content.compare(content.size() - text.size(), text.size(), text) == 0 &&
         content[content.size() - text.size() - 1] == '\n';
}

}  // namespace

json::Value message_value(const ChatCompletionMessage& message) {
  return json::to_value(message);
}

json::Value assistant_message(std::string_view content, std::string_view reasoning) {
  json::Value message{{"content", content}, {"role", "assistant"}};
  if (!reasoning.empty()) message["reasoning_content"] = reasoning;
  return message;
}

History build_history_messages(const std::string& chat_id, const db::Pool& pool,
                               const AgentRunOptions& options) {
  History history;
  history.messages.push_back(json::Value{{"content", options.system_prompt}, {"role", "system"}});
  try {
    if (std::optional<db::Chat> chat = db::queries::get_chat(pool, chat_id)) {
      // Without a summary the mark is -1, which lets a row with sequence 0 through the filter in
      // messages_from_rows.
      history.summary_mark = chat->summary_seq.value_or(-1);
      if (chat->context_summary && !chat->context_summary->empty()) {
        history.messages.push_back(context::summary_system_message(*chat->context_summary));
      }
    }
    history.rows = db::queries::get_messages(pool, chat_id);
  } catch (const std::exception& error) {
    throw AgentError(error.what());
  }
  // Only the messages are filtered by the mark; `history.rows` keeps the rows the summary covers
  // as well.
  messages_from_rows(history.messages, history.rows, history.summary_mark, options.multimodal);
  return history;
}

void messages_from_rows(Conversation& messages, const std::vector<db::Message>& rows,
                        std::int64_t summary_mark, bool include_images) {
  for (const db::Message& row : rows) {
    // The mark itself is covered: with a mark of 5, row 5 is skipped and row 6 is the first one
    // kept.
    if (summary_mark >= row.sequence) continue;
    const json::Value parts = parse_parts(row.parts);
    if (row.role == "user") {
      push_user_row(messages, parts, include_images);
    } else {
      push_assistant_row(messages, row, parts);
    }
  }
}

void push_user_message(Conversation& messages, std::string_view text,
                       const std::vector<json::Value>& image_parts) {
  if (image_parts.empty()) {
    push_user_text(messages, text);
    return;
  }
  // The text part comes first, then the images in their given order. Because the content is an
  // array, a later push_user_text does not merge into this message but starts a new one.
  json::Value content = json::Value::array({text_part(text)});
  for (const json::Value& part : image_parts) content.push_back(part);
  messages.push_back(json::Value{{"content", std::move(content)}, {"role", "user"}});
}

void push_user_text(Conversation& messages, std::string_view text) {
  if (!messages.empty()) {
    json::Value& last = messages.back();
    auto role = last.find("role");
    auto content = last.find("content");
    // Merging needs a user message whose content is a non-empty string: "a" followed by "b"
    // becomes "a\nb". Array content or an empty string fails the test, and a separate message is
    // appended.
    if (role != last.end() && *role == "user" && content != last.end() && content->is_string() &&
        !content->get_ref<const std::string&>().empty()) {
      std::string& old = content->get_ref<std::string&>();
      old += '\n';
      old += text;
      return;
    }
  }
  ChatCompletionMessage message;
  message.role = "user";
  message.content = std::string(text);
  messages.push_back(message_value(message));
}

void push_text_parts(std::vector<json::Value>& parts, std::string_view reasoning,
                     std::string_view text) {
  if (!reasoning.empty()) parts.push_back(reasoning_part(reasoning));
  if (!text.empty()) parts.push_back(text_part(text));
}

void append_line(std::string& target, std::string_view text) {
  if (text.empty()) return;
  if (!target.empty()) target += '\n';
  target += text;
}

bool message_ends_with_text(const json::Value* message, std::string_view text) {
  if (message == nullptr || !message->is_object()) return false;
  auto content = message->find("content");
  if (content == message->end()) return false;
  if (content->is_string()) return text_ends_with(content->get_ref<const std::string&>(), text);
  if (!content->is_array()) return false;
  // One matching element is enough, wherever it stands in the array. Elements without a string
  // "text", such as image parts, are passed over.
  for (const json::Value& element : *content) {
    const std::string* value = string_member(element, "text");
    if (value && text_ends_with(*value, text)) return true;
  }
  return false;
}

}  // namespace quenlow::services::agent
