/*
 * Finds white space at the ends of a text or between its pieces, decoding UTF-8 one code point at
 * a time with ICU's U8_NEXT. Trimming and splitting return views into the caller's text, while
 * collapse_white_space builds a new string. An ill-formed sequence decodes to a negative value,
 * which is never taken for white space.
 */
#include "support/text/trim.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "support/text/utf8.h"

namespace quenlow::text {
namespace {

// The code point that ends at byte `end` (> 0), or a negative value when the bytes before `end`
// do not end with a well-formed sequence.
UChar32 code_point_before(std::string_view text, std::size_t end) {
  const std::size_t start = floor_char_boundary(text, end - 1);
  // No UTF-8 sequence is longer than four bytes, so a longer run holds stray continuation bytes.
  if (end - start > 4) return -1;
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  auto i = static_cast<int32_t>(start);
  UChar32 c;
  U8_NEXT(data, i, static_cast<int32_t>(end), c);
  // Decoding must stop exactly at `end`. For "a" followed by a stray 0x80 it stops after the "a",
  // one byte short, and the answer is -1.
  return static_cast<std::size_t>(i) == end ? c : -1;
}

}  // namespace

bool is_white_space(char32_t c) {
  return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

std::string_view trim(std::string_view text) {
  return trim_end(trim_start(text));
}

std::string_view trim_start(std::string_view text) {
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(data, i, length, c);
    if (c < 0 || !is_white_space(static_cast<char32_t>(c))) {
      return text.substr(static_cast<std::size_t>(start));
    }
  }
  // All white space gives an empty view that still points at the end of `text`.
  return text.substr(text.size());
}

std::string_view trim_blanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  const auto first = text.find_first_not_of(kBlanks);
  // A text of blanks alone gives a view with no data pointer, not one into `text`.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const UChar32 c = code_point_before(text, end);
    if (c < 0 || !is_white_space(static_cast<char32_t>(c))) break;
    // The last character is known to be well formed here, so this lands on its first byte: for 61
    // C2 A0, `end` goes from 3 to 1.
    end = floor_char_boundary(text, end - 1);
  }
  return text.substr(0, end);
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  bool gap = false;  // white space seen since the last piece
  int32_t i = 0;
  while (i < length) {
    const uint8_t byte = data[i];
    if (byte < 0x80) {
      // ASCII: U+0009..U+000D and U+0020 are its white space.
      if (byte == ' ' || (byte >= 0x09 && byte <= 0x0D)) {
        gap = true;
      } else {
        // The blank is written only when a further piece follows, so white space at either end
        // leaves none: " a \t b " becomes "a b".
        if (gap && !out.empty()) out += ' ';
        gap = false;
        out += static_cast<char>(byte);
      }
      ++i;
      continue;
    }
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(data, i, length, c);
    if (c >= 0 && is_white_space(static_cast<char32_t>(c))) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  return out;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  // Negative while no piece is open. In " ab c" a piece opens at 1 and is closed by the blank at
  // 3, then another opens at 4.
  int32_t start = -1;  // the open piece's first byte
  int32_t i = 0;
  while (i < length) {
    const int32_t at = i;
    UChar32 c;
    U8_NEXT(data, i, length, c);
    const bool white = c >= 0 && is_white_space(static_cast<char32_t>(c));
    if (white && start >= 0) {
      pieces.push_back(
          text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
      start = -1;
    } else if (!white && start < 0) {
      start = at;
    }
  }
  // The last piece has no white space after it to close it.
  if (start >= 0) pieces.push_back(text.substr(static_cast<std::size_t>(start)));
  return pieces;
}

}  // namespace quenlow::text
