/*
 * Turns leniently read reply members into values callers can use directly, folding incomplete or
 * meaningless ones into none.
 */
#include "records/chat_completion_reply.h"

namespace quenlow::records {

std::optional<TokenUsage> token_usage(const std::optional<ReplyUsage>& usage) {
  // One count alone gives no usage, while a count of zero is kept. The casts wrap: 4294967297
  // becomes 1.
  if (!usage || !usage->prompt_tokens || !usage->completion_tokens) return std::nullopt;
  return TokenUsage{static_cast<std::uint32_t>(*usage->prompt_tokens),
                    static_cast<std::uint32_t>(*usage->completion_tokens)};
}

std::optional<std::string> finish_reason(const ReplyChoice& choice) {
  if (!choice.finish_reason || choice.finish_reason->empty() || *choice.finish_reason == "null") {
    return std::nullopt;
  }
  return choice.finish_reason;
}

}  // namespace quenlow::records

namespace quenlow::json {

void Codec<records::ReplyError>::read(Reader& reader, records::ReplyError& out) {
  // Set before the value is looked at, so a plain string read here also counts as reported,
  // without a message.
  out = {true, std::nullopt};
  if (reader.peek() != Kind::kObject) {
    // The value must still be consumed, or the reader would not stand at the next member.
    reader.skip();
    return;
  }
  reader.begin_object();
  while (auto key = reader.next_key()) {
    if (*key == "message") {
      read_lenient(reader, out.message);
    } else {
      reader.skip();
    }
  }
  reader.end_object();
}

}  // namespace quenlow::json
