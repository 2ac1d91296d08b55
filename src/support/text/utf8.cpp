/*
 * Checks, repairs, measures and cuts UTF-8 text. Validation and lossy decoding share
 * first_invalid, which finds where the well-formed prefix ends, and rely on U8_NEXT for strict
 * decoding. The counting and cutting functions look no further than whether a byte is a
 * continuation byte, so they are quick but need valid input. char_at decodes by lead byte alone
 * and is looser than U8_NEXT.
 */
#include "support/text/utf8.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

namespace quenlow::text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Continuation bytes have the form 10xxxxxx, so the top two bits decide.
bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Offset of the first byte that starts an ill-formed sequence, or bytes.size().
std::size_t first_invalid(std::string_view bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<int32_t>(bytes.size());
  int32_t i = 0;
  while (i < length) {
    // Plain ASCII eight bytes at a time.
    uint64_t word;
    // The mask tests the high bit of each byte, so byte order does not matter, and memcpy allows a
    // read at an unaligned address.
    while (i + 8 <= length && (std::memcpy(&word, data + i, 8), (word & 0x8080808080808080) == 0)) {
      i += 8;
    }
    // The fast loop can end exactly at the end of the data, where data[i] would be out of bounds.
    if (i >= length) break;
    if (data[i] < 0x80) {
      ++i;
      continue;
    }
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(data, i, length, c);
    if (c < 0) return static_cast<std::size_t>(start);
  }
  return bytes.size();
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  return first_invalid(bytes) == bytes.size();
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::size_t valid_prefix = first_invalid(bytes);
  if (valid_prefix == bytes.size()) return std::string(bytes);

  // The prefix is known to be well formed, so it is copied whole and decoding resumes right after
  // it.
  std::string out(bytes.substr(0, valid_prefix));
  // A guess, not a bound: one bad byte grows to three, so many of them make the string grow again.
  out.reserve(bytes.size() + 8);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<int32_t>(bytes.size());
  auto i = static_cast<int32_t>(valid_prefix);
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    // U8_NEXT steps over exactly one maximal subpart when the sequence is ill-formed.
    U8_NEXT(data, i, length, c);
    if (c < 0) {
      out.append(kReplacement);
    } else {
      out.append(
          bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return out;
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (char byte : text) {
    if (!is_continuation(byte)) ++count;
  }
  return count;
}

std::string_view take_chars(std::string_view text, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(text[i])) continue;
    // Cuts where character n + 1 starts, so the continuation bytes of character n stay in. For
    // "aéb" and n = 2 that is byte 3.
    if (seen == n) return text.substr(0, i);
    ++seen;
  }
  return text;
}

std::string_view last_chars(std::string_view text, std::size_t n) {
  // Without this the loop would count to 1 first, never meet 0, and return the whole text.
  if (n == 0) return text.substr(text.size());
  std::size_t seen = 0;
  for (std::size_t i = text.size(); i > 0; --i) {
    if (is_continuation(text[i - 1])) continue;
    if (++seen == n) return text.substr(i - 1);
  }
  return text;
}

bool is_char_boundary(std::string_view text, std::size_t index) {
  // The end must be tested before text[index] is read.
  if (index == 0 || index == text.size()) return true;
  return index < text.size() && !is_continuation(text[index]);
}

std::size_t floor_char_boundary(std::string_view text, std::size_t index) {
  if (index >= text.size()) return text.size();
  while (index > 0 && is_continuation(text[index])) --index;
  return index;
}

std::size_t ceil_char_boundary(std::string_view text, std::size_t index) {
  if (index >= text.size()) return text.size();
  while (index < text.size() && is_continuation(text[index])) ++index;
  return index;
}

std::string_view truncate_bytes(std::string_view text, std::size_t max_bytes) {
  // Rounding down drops a character that does not fit whole: "aé" cut to 2 bytes gives "a".
  return text.substr(0, floor_char_boundary(text, max_bytes));
}

void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // For example U+20AC becomes E2 82 AC: 4 bits in the lead byte, then 6 and 6.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | ((code >> 18) & 0x07));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

CharAt char_at(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return {lead, 1};
  const std::size_t size = (lead & 0xE0) == 0xC0   ? 2
                           : (lead & 0xF0) == 0xE0 ? 3
                           : (lead & 0xF8) == 0xF0 ? 4
                                                   : 0;
  // A stray continuation byte, an impossible lead or a sequence cut off by the end counts as one
  // byte, so a caller that steps by `size` still moves on.
  if (size == 0 || i + size > text.size()) return {0xFFFD, 1};
  // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for four.
  char32_t code = lead & (0x7F >> size);
  for (std::size_t k = 1; k < size; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return {0xFFFD, 1};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, size};
}

}  // namespace quenlow::text
