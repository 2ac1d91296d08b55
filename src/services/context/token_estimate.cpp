#include "services/context/token_estimate.h"

#include <cstring>

#include "records/message_part.h"
#include "support/runtime/sanitizer.h"
#include "support/text/trim.h"

namespace quenlow::services::context {
namespace {

// True when the bytes at a position start a character counted as one token: U+3040..U+30FF
// (E3 81..83 xx), U+4E00..U+9FFF (E4 B8..BF xx, E5..E9 xx xx), U+AC00..U+D7A3 (EA B0..BF xx,
// EB..EC xx xx, ED 80..9D xx, ED 9E 80..A3). Every such character is three bytes long.
bool is_counted(unsigned b0, unsigned b1, unsigned b2) {
  if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return false;
  switch (b0) {
    case 0xE3:
      return b1 >= 0x81 && b1 <= 0x83;
    case 0xE4:
      return b1 >= 0xB8;
    case 0xE5:
    case 0xE6:
    case 0xE7:
    case 0xE8:
    case 0xE9:
    case 0xEB:
    case 0xEC:
      return true;
    case 0xEA:
      return b1 >= 0xB0;
    case 0xED:
      return b1 < 0x9E || (b1 == 0x9E && b2 <= 0xA3);
    default:
      return false;
  }
}

using Bytes32 = unsigned char __attribute__((vector_size(32)));

// ThreadSanitizer builds go without the clone: its load-time chooser runs before the sanitizer's
// runtime is ready.
#if defined(__x86_64__) && defined(__ELF__) && !QUENLOW_THREAD_SANITIZER
#define QUENLOW_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#else
#define QUENLOW_AVX2_CLONE
#endif

// The counted characters of the positions [0, end), where end + 2 <= size, 32 positions at a
// time; built once more for AVX2, chosen at load time when the processor has it. Everything
// stays inside one function, so no 32-byte vector crosses a call.
QUENLOW_AVX2_CLONE std::uint64_t count_blocks(const unsigned char* bytes, std::size_t end) {
  std::uint64_t count = 0;
  std::size_t i = 0;
  while (i + 32 <= end) {
    // Lanes count up to 255 before they are added into `count`.
    Bytes32 lanes = {};
    for (int round = 0; round < 255 && i + 32 <= end; ++round, i += 32) {
      Bytes32 b0;
      Bytes32 b1;
      Bytes32 b2;
      std::memcpy(&b0, bytes + i, sizeof b0);
      std::memcpy(&b1, bytes + i + 1, sizeof b1);
      std::memcpy(&b2, bytes + i + 2, sizeof b2);
      const auto continuation = ((b1 & 0xC0) == 0x80) & ((b2 & 0xC0) == 0x80);
      const Bytes32 t = b0 - 0xE3;  // E3..ED become 0..10
      const auto lead = (static_cast<Bytes32>(t - 2) < 5) | (static_cast<Bytes32>(t - 8) < 2) |
                        ((t == 0) & (static_cast<Bytes32>(b1 - 0x81) < 3)) |
                        ((t == 1) & (b1 >= 0xB8)) | ((t == 7) & (b1 >= 0xB0)) |
                        ((t == 10) & ((b1 < 0x9E) | ((b1 == 0x9E) & (b2 <= 0xA3))));
      // A lane is -1 where a counted character starts: subtracting adds one.
      lanes -= reinterpret_cast<Bytes32>(lead & continuation);
    }
    for (int lane = 0; lane < 32; ++lane) count += lanes[lane];
  }
  return count;
}

std::uint64_t count_cjk(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  // Whole blocks cover the positions whose two following bytes lie inside the text.
  const std::size_t blocks_end = size < 2 ? 0 : (size - 2) / 32 * 32;
  std::uint64_t count = count_blocks(bytes, blocks_end);
  for (std::size_t i = blocks_end; i < size; ++i) {
    const unsigned b1 = i + 1 < size ? bytes[i + 1] : 0;
    const unsigned b2 = i + 2 < size ? bytes[i + 2] : 0;
    if (is_counted(bytes[i], b1, b2)) ++count;
  }
  return count;
}

}  // namespace

std::uint64_t estimate_text_tokens(std::string_view text) {
  const std::uint64_t c = count_cjk(text);
  return c + (text.size() - 3 * c) / 4;
}

std::uint64_t estimate_message_tokens(const records::ChatCompletionMessage& message) {
  const std::string* content = records::content_text(message);
  return estimate_text_tokens(message.role) + (content ? estimate_text_tokens(*content) : 0) + 4;
}

std::uint64_t estimate_request_tokens(std::span<const records::ChatCompletionMessage> messages) {
  std::uint64_t total = 0;
  for (const auto& message : messages) total += estimate_message_tokens(message);
  return total;
}

std::vector<std::uint64_t> estimate_each_message(
    std::span<const records::ChatCompletionMessage> messages) {
  std::vector<std::uint64_t> tokens;
  tokens.reserve(messages.size());
  for (const auto& message : messages) tokens.push_back(estimate_message_tokens(message));
  return tokens;
}

std::string message_plain_text(std::string_view parts) {
  std::string out;
  std::uint64_t images = 0;
  for (const records::StoredPartView& part : records::read_stored_parts(parts)) {
    if (part.has_type("text")) {
      if (part.text) {
        out += *part.text;
        out += '\n';
      }
    } else if (part.has_type("image_url")) {
      ++images;
    }
  }
  if (images > 0) out += "（" + std::to_string(images) + " 张图片）\n";
  return std::string(text::trim(out));
}

std::uint64_t estimate_tokens(std::span<const db::Message* const> messages, std::uint64_t start) {
  std::uint64_t total = start;
  for (const db::Message* message : messages) {
    total += estimate_text_tokens(message_plain_text(message->parts)) + 8;
  }
  return total;
}

}  // namespace quenlow::services::context
