#include "services/agent/run/history.h"

#include <exception>
#include <optional>

#include "db/queries.h"
#include "services/agent/run/agent_error.h"
#include "services/context/compaction.h"

namespace quenlow::services::agent {
namespace {

void join_line(std::string& target, const std::string& value) {
  if (!target.empty()) target += '\n';
  target += value;
}

void push_assistant_row(Conversation& messages, const db::Message& row,
                        const std::vector<records::StoredPartView>& parts) {
  std::string text;
  std::string reasoning;
  for (const records::StoredPartView& part : parts) {
    if (part.text) join_line(text, *part.text);
    if (part.reasoning) join_line(reasoning, *part.reasoning);
  }
  if (text.empty() && reasoning.empty()) return;
  records::ChatCompletionMessage message = records::assistant_message(text, reasoning);
  message.role = row.role;
  messages.push_back(std::move(message));
}

void push_user_row(Conversation& messages, const std::vector<records::StoredPartView>& parts,
                   bool include_images) {
  std::string text;
  std::vector<records::ImageUrl> images;
  for (const records::StoredPartView& part : parts) {
    if (part.has_type("text")) {
      if (part.text) text += *part.text;
    } else if (include_images && part.has_type("image_url")) {
      images.push_back({part.image_url ? part.image_url->url.value_or("") : ""});
    }
  }
  if (images.empty()) {
    if (!text.empty()) push_user_text(messages, text);
    return;
  }
  push_user_message(messages, text, images);
}

bool text_ends_with(const std::string& content, std::string_view text) {
  if (content == text) return true;
  if (content.size() <= text.size()) return false;
  return content.compare(content.size() - text.size(), text.size(), text) == 0 &&
         content[content.size() - text.size() - 1] == '\n';
}

}  // namespace

History build_history_messages(const std::string& chat_id, const db::Pool& pool,
                               const AgentRunOptions& options) {
  History history;
  history.messages.push_back(records::system_message(options.system_prompt));
  try {
    if (std::optional<db::Chat> chat = db::queries::get_chat(pool, chat_id)) {
      history.summary_mark = chat->summary_seq.value_or(-1);
      if (chat->context_summary && !chat->context_summary->empty()) {
        history.messages.push_back(context::summary_system_message(*chat->context_summary));
      }
    }
    history.rows = db::queries::get_messages(pool, chat_id);
  } catch (const std::exception& error) {
    throw AgentError(error.what());
  }
  messages_from_rows(history.messages, history.rows, history.summary_mark, options.multimodal);
  return history;
}

void messages_from_rows(Conversation& messages, const std::vector<db::Message>& rows,
                        std::int64_t summary_mark, bool include_images) {
  for (const db::Message& row : rows) {
    if (summary_mark >= row.sequence) continue;
    const std::vector<records::StoredPartView> parts = records::read_stored_parts(row.parts);
    if (row.role == "user") {
      push_user_row(messages, parts, include_images);
    } else {
      push_assistant_row(messages, row, parts);
    }
  }
}

void push_user_message(Conversation& messages, std::string_view text,
                       const std::vector<records::ImageUrl>& images) {
  if (images.empty()) {
    push_user_text(messages, text);
    return;
  }
  std::vector<records::ContentPart> content{records::TextPart{std::string(text)}};
  for (const records::ImageUrl& image : images) content.push_back(records::ImagePart{image});
  messages.push_back({std::move(content), std::nullopt, "user", std::nullopt, std::nullopt});
}

void push_user_text(Conversation& messages, std::string_view text) {
  if (!messages.empty() && messages.back().role == "user") {
    std::string* content = std::get_if<std::string>(&messages.back().content);
    if (content && !content->empty()) {
      *content += '\n';
      *content += text;
      return;
    }
  }
  messages.push_back(records::user_message(std::string(text)));
}

void push_text_parts(records::MessageParts& parts, std::string_view reasoning,
                     std::string_view text) {
  if (!reasoning.empty()) parts.push_back(records::StoredReasoning{std::string(reasoning)});
  if (!text.empty()) parts.push_back(records::StoredText{std::string(text)});
}

void append_line(std::string& target, std::string_view text) {
  if (text.empty()) return;
  if (!target.empty()) target += '\n';
  target += text;
}

bool message_ends_with_text(const records::ChatCompletionMessage* message, std::string_view text) {
  if (message == nullptr) return false;
  if (const std::string* content = records::content_text(*message)) {
    return text_ends_with(*content, text);
  }
  for (const records::ContentPart& part :
       std::get<std::vector<records::ContentPart>>(message->content)) {
    const auto* text_part = std::get_if<records::TextPart>(&part);
    if (text_part && text_ends_with(text_part->text, text)) return true;
  }
  return false;
}

}  // namespace quenlow::services::agent
