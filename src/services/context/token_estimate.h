// Cheap token estimates: the system never runs a tokenizer, every token figure comes from here.
// All functions are pure, never fail and may be called from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/message.h"
#include "records/chat_completion_message.h"

namespace quenlow::services::context {

// One token per kana, CJK ideograph or Hangul syllable, plus one per four other bytes.
std::uint64_t estimate_text_tokens(std::string_view text);

// One request message: estimate of its role + estimate of its content when that is a text + 4.
std::uint64_t estimate_message_tokens(const records::ChatCompletionMessage& message);

// The sum of estimate_message_tokens over `messages`.
std::uint64_t estimate_request_tokens(std::span<const records::ChatCompletionMessage> messages);
// estimate_message_tokens of each of `messages`, in order: a request's figures and its trimming
// count each message once between them.
std::vector<std::uint64_t> estimate_each_message(
    std::span<const records::ChatCompletionMessage> messages);

// The plain text of a stored message's `parts`: its text parts one per line, then
// "（N 张图片）" when it has images, trimmed. Unreadable parts give the empty text.
std::string message_plain_text(std::string_view parts);

// `start` plus, per stored message, the estimate of its plain text + 8.
std::uint64_t estimate_tokens(std::span<const db::Message* const> messages, std::uint64_t start);

}  // namespace quenlow::services::context
