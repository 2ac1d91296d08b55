// The conversation sent to the inference endpoint, rebuilt from a chat's stored rows, and the
// helpers that add the user's turn and collect an answer's stored parts.
//
// The history carries text alone: earlier turns give their user text (and images when the run
// sends images) and the assistant's text and reasoning; stored tool calls are never replayed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/message.h"
#include "db/pool.h"
#include "records/chat_completion_message.h"
#include "records/message_part.h"
#include "services/agent/run/run_options.h"

namespace quenlow::services::agent {

using records::Conversation;

struct History {
  Conversation messages;
  std::vector<db::Message> rows;   // the chat's stored rows in sequence order
  std::int64_t summary_mark = -1;  // the chat's summary_seq, -1 without one
};

// The system prompt (`options.system_prompt`), the chat's summary when it has one, then the
// rows after the summary mark. Throws AgentError with the database error's text.
History build_history_messages(const std::string& chat_id, const db::Pool& pool,
                               const AgentRunOptions& options);

// Appends the request messages derived from `rows`, skipping those the summary covers.
void messages_from_rows(Conversation& messages, const std::vector<db::Message>& rows,
                        std::int64_t summary_mark, bool include_images);

// Appends this turn's user message: its text, then one image part per image.
void push_user_message(Conversation& messages, std::string_view text,
                       const std::vector<records::ImageUrl>& images);

// Appends a user text, merged on a new line into a preceding user message with text content.
void push_user_text(Conversation& messages, std::string_view text);

// Appends the reasoning part (when not empty), then the text part (when not empty).
void push_text_parts(records::MessageParts& parts, std::string_view reasoning,
                     std::string_view text);

// `target` with `text` on a new line; unchanged when `text` is empty.
void append_line(std::string& target, std::string_view text);

// True when `message` (may be null) already ends with `text`: its text content, or one text
// part, equals it or ends with "\n" and it.
bool message_ends_with_text(const records::ChatCompletionMessage* message, std::string_view text);

}  // namespace quenlow::services::agent
