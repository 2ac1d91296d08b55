#include "support/json/writer.h"

#include <unicode/utf8.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>

#include "support/json/number_format.h"
#include "support/text/utf8.h"

namespace quenlow::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// The high bit of each byte of `word` that needs an escape or, when the text is checked on the
// way, starts a multi-byte character; exact up to the lowest such byte (bytes above it may be
// marked too).
template <bool kCheckUtf8>
std::uint64_t look_bits(std::uint64_t word) {
  auto zero_bytes = [](std::uint64_t w) { return (w - kOnes) & ~w & kHighBits; };
  // Bytes from 0x80 up pass the subtraction unmarked but are marked by the check below.
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighBits;
  const std::uint64_t escapes =
      below_space | zero_bytes(word ^ (kOnes * '"')) | zero_bytes(word ^ (kOnes * '\\'));
  return kCheckUtf8 ? escapes | (word & kHighBits) : escapes;
}

#ifdef __SSE2__
// The bit of each of the 16 bytes at `data` that needs an escape or, when the text is checked on
// the way, is not ASCII (a character to read whole).
template <bool kCheckUtf8>
unsigned look_mask16(const char* data) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  const __m128i control =
      _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(0x1f)), _mm_set1_epi8(0x1f));
  __m128i marked = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
  if constexpr (kCheckUtf8) marked = _mm_or_si128(marked, bytes);  // the high bit of each byte
  return static_cast<unsigned>(_mm_movemask_epi8(marked));
}
#endif

// Offset of the next byte at or after `from` that look_bits marks, sixteen bytes at a time where
// the machine has them, else eight; `text.size()` when there is none.
template <bool kCheckUtf8>
std::size_t next_look(std::string_view text, std::size_t from) {
  std::size_t at = from;
#ifdef __SSE2__
  for (; at + 16 <= text.size(); at += 16) {
    if (const unsigned mask = look_mask16<kCheckUtf8>(text.data() + at)) {
      return at + static_cast<std::size_t>(std::countr_zero(mask));
    }
  }
#endif
  std::uint64_t word;
  for (; at + 8 <= text.size(); at += 8) {
    std::memcpy(&word, text.data() + at, 8);
    if (const std::uint64_t bits = look_bits<kCheckUtf8>(word)) {
      return at + static_cast<std::size_t>(std::countr_zero(bits) / 8);
    }
  }
  for (; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || (kCheckUtf8 && c >= 0x80) || c == '"' || c == '\\') return at;
  }
  return at;
}

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\r':
      out += "\\r";
      break;
    default:
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
  }
}

// From a character outside ASCII at `at`: the end of the well-formed text that needs no escape
// from there, ASCII between such characters included, up to a byte to escape, eight plain ASCII
// bytes (which the block scan passes faster) or the end; none at the first ill-formed sequence.
// Text in a script other than Latin is so read in one go, not one character per scan.
std::optional<std::size_t> skip_mixed_text(const std::uint8_t* data, std::size_t at,
                                           std::int32_t length) {
  auto i = static_cast<std::int32_t>(at);
  while (i < length) {
    const std::uint8_t c = data[i];
    if (c < 0x80) {
      if (c < 0x20 || c == '"' || c == '\\') break;
      if (i + 8 <= length) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        if (!look_bits<true>(word)) break;
      }
      ++i;
      continue;
    }
    // Three bytes, the form of most text outside Latin, checked in place.
    if (c >= 0xe0 && c < 0xf0 && i + 2 < length && U8_IS_VALID_LEAD3_AND_T1(c, data[i + 1]) &&
        U8_IS_TRAIL(data[i + 2])) {
      i += 3;
      continue;
    }
    UChar32 code_point;
    U8_NEXT(data, i, length, code_point);
    if (code_point < 0) return std::nullopt;
  }
  return static_cast<std::size_t>(i);
}

// Appends `text` escaped, checking its UTF-8 on the way when asked, in one pass: each run of
// plain bytes is found by next_look (and by skip_mixed_text where characters outside ASCII come
// in it) and copied whole. False at the first ill-formed sequence (`out` then holds part of the
// text).
template <bool kCheckUtf8>
bool append_escaped(std::string& out, std::string_view text) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  // Room for the text at once, whatever it is appended to; escapes widen it as they come.
  out.reserve(out.size() + text.size() + 1);
  std::size_t run_start = 0;
  for (std::size_t at = next_look<kCheckUtf8>(text, 0); at < text.size();
       at = next_look<kCheckUtf8>(text, at)) {
    const std::uint8_t c = data[at];
    if (kCheckUtf8 && c >= 0x80) {
      const std::optional<std::size_t> end = skip_mixed_text(data, at, length);
      if (!end) return false;
      at = *end;
      continue;
    }
    out.append(text.substr(run_start, at - run_start));
    append_escape(out, c);
    run_start = ++at;
  }
  out.append(text.substr(run_start));
  return true;
}

template <typename Integer>
void append_integer(std::string& out, Integer value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
  out += '"';
  const std::size_t start = out.size();
  if (!append_escaped<true>(out, text)) {
    out.resize(start);
    append_escaped<false>(out, text::to_utf8_lossy(text));
  }
  out += '"';
}

bool append_string_if_utf8(std::string& out, std::string_view text) {
  out += '"';
  if (!append_escaped<true>(out, text)) return false;
  out += '"';
  return true;
}

void append_valid_string(std::string& out, std::string_view utf8) {
  out += '"';
  append_escaped<false>(out, utf8);
  out += '"';
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void Writer::integer(std::int64_t value) {
  before_value();
  append_integer(out_, value);
}

void Writer::unsigned_integer(std::uint64_t value) {
  before_value();
  append_integer(out_, value);
}

void Writer::number(double value) {
  before_value();
  append_f64(out_, value);
}

void Writer::number_f32(float value) {
  before_value();
  append_f32(out_, value);
}

void Writer::string(std::string_view text) {
  before_value();
  append_string(out_, text);
}

bool Writer::string_if_utf8(std::string_view text) {
  before_value();
  return append_string_if_utf8(out_, text);
}

void Writer::begin_object() {
  open('{');
}

void Writer::key(std::string_view name) {
  before_value();
  append_string(out_, name);
  out_ += style_ == Style::kIndented ? ": " : ":";
  after_key_ = true;
}

void Writer::end_object() {
  close('}');
}

void Writer::begin_array() {
  open('[');
}

void Writer::end_array() {
  close(']');
}

void Writer::raw(std::string_view json_text) {
  before_value();
  out_.append(json_text);
}

void Writer::value(const Value& value) {
  switch (value.type()) {
    case Value::value_t::null:
    case Value::value_t::discarded:
      null();
      break;
    case Value::value_t::boolean:
      boolean(value.get<bool>());
      break;
    case Value::value_t::number_integer:
      integer(value.get<std::int64_t>());
      break;
    case Value::value_t::number_unsigned:
      unsigned_integer(value.get<std::uint64_t>());
      break;
    case Value::value_t::number_float:
      number(value.get<double>());
      break;
    case Value::value_t::string:
      string(value.get_ref<const std::string&>());
      break;
    case Value::value_t::binary:
      begin_array();
      for (auto byte : value.get_binary()) unsigned_integer(byte);
      end_array();
      break;
    case Value::value_t::array:
      begin_array();
      for (const auto& element : value) this->value(element);
      end_array();
      break;
    case Value::value_t::object:
      begin_object();
      for (const auto& [name, member] : value.items()) {
        key(name);
        this->value(member);
      }
      end_object();
      break;
  }
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_members_.empty()) return;
  if (has_members_.back()) out_ += ',';
  has_members_.back() = true;
  if (style_ == Style::kIndented) newline_and_indent(has_members_.size());
}

void Writer::open(char bracket) {
  before_value();
  out_ += bracket;
  has_members_.push_back(false);
}

void Writer::close(char bracket) {
  const bool had_members = has_members_.back();
  has_members_.pop_back();
  if (had_members && style_ == Style::kIndented) newline_and_indent(has_members_.size());
  out_ += bracket;
}

void Writer::newline_and_indent(std::size_t depth) {
  out_ += '\n';
  out_.append(depth * 2, ' ');
}

}  // namespace quenlow::json
