// What the inference endpoint answers: one event of a streamed answer ("data: " payload) or a
// whole answer, read through one lenient record. Every member is read the way a lookup in the
// parsed value would be: missing or of another type reads as none, so outside answers of any
// shape never fail on their members (only on broken JSON).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/events.h"
#include "support/json/codec.h"
#include "support/json/record.h"

namespace quenlow::records {

// "function" of a tool call: a streamed fragment, or the whole call of a whole answer.
struct ReplyFunction {
  std::optional<std::string> name;
  std::optional<std::string> arguments;

  static constexpr auto json_record() {
    return json::record("ReplyFunction", json::field("name", &ReplyFunction::name, json::kLenient),
                        json::field("arguments", &ReplyFunction::arguments, json::kLenient));
  }
};

// One element of "tool_calls".
struct ReplyToolCall {
  std::optional<std::uint64_t> index;  // none unless a non-negative integer
  std::optional<std::string> id;
  std::optional<ReplyFunction> function;
  // A call without "function" may carry its name and arguments itself (the sub-agents read
  // them there).
  std::optional<std::string> name;
  std::optional<std::string> arguments;

  static constexpr auto json_record() {
    return json::record("ReplyToolCall",
                        json::field("index", &ReplyToolCall::index, json::kLenient),
                        json::field("id", &ReplyToolCall::id, json::kLenient),
                        json::field("function", &ReplyToolCall::function, json::kLenient),
                        json::field("name", &ReplyToolCall::name, json::kLenient),
                        json::field("arguments", &ReplyToolCall::arguments, json::kLenient));
  }
};

// A streamed "delta" or a whole answer's "message".
struct ReplyMessage {
  std::optional<std::string> content;
  std::optional<std::string> reasoning_content;
  std::optional<std::vector<ReplyToolCall>> tool_calls;

  static constexpr auto json_record() {
    return json::record(
        "ReplyMessage", json::field("content", &ReplyMessage::content, json::kLenient),
        json::field("reasoning_content", &ReplyMessage::reasoning_content, json::kLenient),
        json::field("tool_calls", &ReplyMessage::tool_calls, json::kLenient));
  }
};

struct ReplyChoice {
  std::optional<std::string> finish_reason;
  std::optional<ReplyMessage> delta;    // streamed events
  std::optional<ReplyMessage> message;  // whole answers

  static constexpr auto json_record() {
    return json::record("ReplyChoice",
                        json::field("finish_reason", &ReplyChoice::finish_reason, json::kLenient),
                        json::field("delta", &ReplyChoice::delta, json::kLenient),
                        json::field("message", &ReplyChoice::message, json::kLenient));
  }
};

struct ReplyUsage {
  std::optional<std::uint64_t> prompt_tokens;
  std::optional<std::uint64_t> completion_tokens;

  static constexpr auto json_record() {
    return json::record(
        "ReplyUsage", json::field("prompt_tokens", &ReplyUsage::prompt_tokens, json::kLenient),
        json::field("completion_tokens", &ReplyUsage::completion_tokens, json::kLenient));
  }
};

// An "error" member, whatever its value: the server reported an error inside the stream.
struct ReplyError {
  bool reported = false;
  std::optional<std::string> message;  // "message" when the error is an object holding a text
};

struct ChatCompletionReply {
  ReplyError error;
  std::optional<std::vector<ReplyChoice>> choices;
  std::optional<ReplyUsage> usage;

  // The first choice, none when there is none.
  const ReplyChoice* first_choice() const {
    return choices && !choices->empty() ? &choices->front() : nullptr;
  }

  static constexpr auto json_record() {
    return json::record("ChatCompletionReply",
                        json::field("error", &ChatCompletionReply::error, json::kLenient),
                        json::field("choices", &ChatCompletionReply::choices, json::kLenient),
                        json::field("usage", &ChatCompletionReply::usage, json::kLenient));
  }
};

// The usage when both counts are present, each kept to its low 32 bits.
std::optional<TokenUsage> token_usage(const std::optional<ReplyUsage>& usage);

// A finish reason worth keeping: neither empty nor "null".
std::optional<std::string> finish_reason(const ReplyChoice& choice);

}  // namespace quenlow::records

namespace quenlow::json {

// Read only: any value reports the error.
template <>
struct Codec<records::ReplyError> {
  static void read(Reader& reader, records::ReplyError& out);
};

}  // namespace quenlow::json
