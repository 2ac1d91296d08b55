/*
 * Decodes bytes of many encodings to UTF-8 and encodes UTF-8 as UTF-16LE. Label-based calls look
 * up a row in the encoding table, let a byte-order mark override it, and otherwise dispatch on the
 * row's decoder kind. The fixed GB18030 and UTF-16 functions skip the table and name their ICU
 * converter directly.
 */
#include "support/text/charset.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "support/text/encoding_table.h"
#include "support/text/icu_decoder.h"
#include "support/text/utf8.h"

namespace quenlow::text {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// The macro checks neither `c` nor the buffer, so `c` must be a valid code point; four bytes hold
// the longest UTF-8 form.
void append_utf8(std::string& out, char32_t c) {
  char buffer[4];
  int32_t length = 0;
  U8_APPEND_UNSAFE(buffer, length, c);
  out.append(buffer, static_cast<std::size_t>(length));
}

std::string decode_user_defined(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    // Bytes from 0x80 up move to U+F780 to U+F7FF: 0xA0 becomes U+F7A0.
    append_utf8(out, value < 0x80 ? char32_t{value} : static_cast<char32_t>(0xF780 + value - 0x80));
  }
  return out;
}

std::string decode_with(const Encoding& encoding, std::string_view bytes) {
  switch (encoding.kind) {
    case DecoderKind::kUtf8:
      return to_utf8_lossy(bytes);
    case DecoderKind::kIcu:
      return decode_with_icu(bytes, encoding.icu_name, encoding.fix);
    case DecoderKind::kUserDefined:
      return decode_user_defined(bytes);
    case DecoderKind::kReplacement:
      // Input of whatever length gives a single U+FFFD, not one per byte.
      return bytes.empty() ? std::string() : std::string("\xEF\xBF\xBD");
  }
  return std::string();
}

void append_utf16le_unit(std::string& out, uint16_t unit) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>(unit >> 8));
}

}  // namespace

std::string decode_gb18030(std::string_view bytes) {
  return decode_with_icu(bytes, "gb18030", LoneByteFix::kGbEuro);
}

std::string decode_utf16le(std::string_view bytes) {
  return decode_with_icu(bytes, "UTF-16LE", LoneByteFix::kNone);
}

std::string decode_utf16be(std::string_view bytes) {
  return decode_with_icu(bytes, "UTF-16BE", LoneByteFix::kNone);
}

std::string decode_utf16(std::string_view bytes) {
  // The mark is cut off here because the decoder called would keep it as U+FEFF.
  if (bytes.starts_with(kUtf16BeBom)) return decode_utf16be(bytes.substr(2));
  if (bytes.starts_with(kUtf16LeBom)) return decode_utf16le(bytes.substr(2));
  return decode_utf16le(bytes);
}

// Unlike decode_by_charset, an empty label gives none here.
std::optional<std::string_view> encoding_name_for_label(std::string_view label) {
  const Encoding* encoding = find_encoding(label);
  if (encoding == nullptr) return std::nullopt;
  return encoding->name;
}

std::optional<std::string> decode_by_charset(std::string_view bytes, std::string_view label) {
  const Encoding* encoding = find_encoding(label.empty() ? std::string_view("utf-8") : label);
  // The label is checked before the marks, so an unknown label gives none even when the bytes
  // start with one. A label of blanks alone is not empty and ends here as well.
  if (encoding == nullptr) return std::nullopt;
  if (bytes.starts_with(kUtf8Bom)) return to_utf8_lossy(bytes.substr(3));
  if (bytes.starts_with(kUtf16BeBom)) return decode_utf16be(bytes.substr(2));
  if (bytes.starts_with(kUtf16LeBom)) return decode_utf16le(bytes.substr(2));
  return decode_with(*encoding, bytes);
}

std::string decode_by_charset_or_utf8(std::string_view bytes, std::string_view label) {
  if (auto decoded = decode_by_charset(bytes, label)) return std::move(*decoded);
  // "utf-8" is in the table, so this second call has a value to dereference; it still honours a
  // byte-order mark.
  return *decode_by_charset(bytes, "utf-8");
}

std::string encode_utf16le(std::string_view text) {
  std::string out;
  // An upper bound: one input byte yields at most two output bytes, and a four-byte sequence
  // yields four.
  out.reserve(text.size() * 2);
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    // Moves `i` past the sequence read and sets `c` negative when it is ill-formed.
    U8_NEXT(data, i, length, c);
    if (c < 0) c = 0xFFFD;
    if (c < 0x10000) {
      append_utf16le_unit(out, static_cast<uint16_t>(c));
    } else {
      // Above U+FFFF a surrogate pair is needed: U+1F600 becomes D83D DE00, written as 3D D8 00
      // DE.
      append_utf16le_unit(out, static_cast<uint16_t>(U16_LEAD(c)));
      append_utf16le_unit(out, static_cast<uint16_t>(U16_TRAIL(c)));
    }
  }
  return out;
}

}  // namespace quenlow::text
