#include "services/agent/run/collected_answer.h"

#include "services/agent/run/history.h"

namespace quenlow::services::agent {
namespace {

constexpr std::string_view kInterruptedMark = "\n\n[Interrupted]";

}  // namespace

void CollectedAnswer::add_reply(const ModelReply& reply) {
  add_shown(reply);
  push_text_parts(parts_, reply.reasoning, reply.content);
}

void CollectedAnswer::add_reply(ModelReply&& reply) {
  push_text_parts(parts_, reply.reasoning, reply.content);
  if (text_.empty()) {
    text_ = std::move(reply.content);
  } else {
    append_line(text_, reply.content);
  }
  if (reasoning_.empty()) {
    reasoning_ = std::move(reply.reasoning);
  } else {
    append_line(reasoning_, reply.reasoning);
  }
}

void CollectedAnswer::add_shown(const ModelReply& reply) {
  append_line(text_, reply.content);
  append_line(reasoning_, reply.reasoning);
}

void CollectedAnswer::add_part(records::MessagePart part) {
  parts_.push_back(std::move(part));
}

void CollectedAnswer::clear() {
  text_.clear();
  reasoning_.clear();
  parts_.clear();
}

AssistantRow CollectedAnswer::final_row(const std::string& final_text) const {
  if (parts_.empty()) return {{records::StoredText{final_text}}, final_text};
  return {parts_, final_text};
}

AssistantRow CollectedAnswer::take_final_row(const std::string& final_text) {
  if (parts_.empty()) return {{records::StoredText{final_text}}, final_text};
  return {std::exchange(parts_, {}), final_text};
}

std::optional<AssistantRow> CollectedAnswer::interrupted_row() const {
  records::MessageParts tool_uses;
  for (const records::MessagePart& part : parts_) {
    if (std::holds_alternative<records::StoredToolUse>(part)) tool_uses.push_back(part);
  }
  if (text_.empty() && reasoning_.empty() && tool_uses.empty()) return std::nullopt;
  const std::string text = text_.empty() ? std::string() : text_ + std::string(kInterruptedMark);
  AssistantRow row{{records::StoredText{text}}, text};
  if (!reasoning_.empty()) row.parts.push_back(records::StoredReasoning{reasoning_});
  row.parts.insert(row.parts.end(), tool_uses.begin(), tool_uses.end());
  return row;
}

AssistantRow CollectedAnswer::replaced_row() {
  const std::string text(kInterruptedMark.substr(2));
  return {{records::StoredText{text}}, text};
}

AssistantRow CollectedAnswer::turn_limit_row(const std::string& limit_text) const {
  AssistantRow row{parts_, limit_text};
  if (!row.parts.empty()) {
    row.parts.push_back(records::StoredText{limit_text});
  } else if (!text_.empty()) {
    row.parts.push_back(records::StoredText{text_ + "\n\n" + limit_text});
    if (!reasoning_.empty()) row.parts.push_back(records::StoredReasoning{reasoning_});
  } else if (reasoning_.empty()) {
    row.parts.push_back(records::StoredText{limit_text});
  } else {
    row.parts.push_back(records::StoredReasoning{reasoning_});
  }
  return row;
}

}  // namespace quenlow::services::agent
