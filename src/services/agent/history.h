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
#include "services/agent/chat_message.h"
#include "services/agent/run_options.h"
#include "support/json/value.h"

namespace quenlow::services::agent {

// The request messages in order; the first is always the system message. Objects keep their
// keys in byte order.
using Conversation = std::vector<json::Value>;

struct History {
  Conversation messages;
  std::vector<db::Message> rows;   // the chat's stored rows in sequence order
  std::int64_t summary_mark = -1;  // the chat's summary_seq, -1 without one
};

// The generic value of a request message.
json::Value message_value(const ChatCompletionMessage& message);

// {"role": "assistant", "content": content} plus "reasoning_content" when it is not empty.
json::Value assistant_message(std::string_view content, std::string_view reasoning);

// The system prompt (`options.system_prompt`), the chat's summary when it has one, then the
// rows after the summary mark. Throws AgentError with the database error's text.
History build_history_messages(const std::string& chat_id, const db::Pool& pool,
                               const AgentRunOptions& options);

// Appends the request messages derived from `rows`, skipping those the summary covers.
void messages_from_rows(Conversation& messages, const std::vector<db::Message>& rows,
                        std::int64_t summary_mark, bool include_images);

// Appends this turn's user message; `image_parts` are ready "image_url" content parts.
void push_user_message(Conversation& messages, std::string_view text,
                       const std::vector<json::Value>& image_parts);

// Appends a user text, merged on a new line into a preceding user message with text content.
void push_user_text(Conversation& messages, std::string_view text);

// Appends the reasoning part (when not empty), then the text part (when not empty).
void push_text_parts(std::vector<json::Value>& parts, std::string_view reasoning,
                     std::string_view text);

// `target` with `text` on a new line; unchanged when `text` is empty.
void append_line(std::string& target, std::string_view text);

// True when `message` (may be null) already ends with `text`: its text content, or one
// element's text, equals it or ends with "\n" and it.
bool message_ends_with_text(const json::Value* message, std::string_view text);

}  // namespace quenlow::services::agent
