/*
 * Decodes JSON values on demand from one position, pos_, in the text. peek() settles what is owed
 * before a value (a colon, white space) and names its kind; the read_ and begin_ calls start with
 * it but do not compare the kind, so the caller must have matched it first. Open containers keep
 * their state in first_, remaining_depth_ and, when duplicates are refused, object_keys_, which
 * begin_ calls extend and end_ calls undo, so the calls must nest. skip() and parse_value()
 * recurse through these same calls, so a skipped value meets the same syntax checks as one that is
 * kept.
 */
#include "support/json/text_reader.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "support/json/error.h"
#include "support/text/hex_digit.h"
#include "support/text/utf8.h"

namespace quenlow::json {
namespace {

bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// Where a float token too large or too small for a double lies: above 1 or below.
bool magnitude_above_one(std::string_view token) {
  // Reads the token as 0.d… times a power of ten: `position` is the power the digits give, and the
  // written exponent is added to it. "1e400" has position 1, and 401 is above 0, so it is large;
  // "0.01e-400" has position -1, and -401 makes it small.
  std::size_t i = token.front() == '-' ? 1 : 0;
  long position = 0;  // decimal exponent of the first significant digit, roughly
  bool seen_significant = false;
  bool after_point = false;
  for (; i < token.size() && token[i] != 'e' && token[i] != 'E'; ++i) {
    if (token[i] == '.') {
      after_point = true;
    } else if (!seen_significant && token[i] == '0') {
      if (after_point) --position;
    } else {
      if (!seen_significant && !after_point) position = 0;
      seen_significant = true;
      if (!after_point) ++position;
    }
  }
  long exponent = 0;
  if (i < token.size()) {
    std::string_view digits = token.substr(i + 1);
    bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
      digits.remove_prefix(1);
    // Stops growing once past 100000, so a very long exponent cannot overflow the long.
    for (char c : digits) exponent = exponent > 100000 ? exponent : exponent * 10 + (c - '0');
    if (negative) exponent = -exponent;
  }
  return seen_significant && position + exponent > 0;
}

}  // namespace

Error TextReader::error_at(std::size_t offset, const std::string& message) const {
  std::uint64_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return Error(message, line, offset - line_start);
}

Error TextReader::error_here(const std::string& message) const {
  return error_at(pos_, message);
}

// Most fail() calls come after the bad byte was consumed, so its column counts that byte. Here the
// byte is still unread, and the added 1 gives the same column; the min keeps the offset inside the
// text at its end.
void TextReader::fail_peek(const std::string& message) {
  throw error_at(std::min(text_.size(), pos_ + 1), message);
}

void TextReader::skip_whitespace() {
  while (!at_end()) {
    const unsigned char c = byte();
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return;
    ++pos_;
  }
}

void TextReader::take_colon() {
  colon_pending_ = false;
  skip_whitespace();
  if (at_end()) fail_peek("EOF while parsing an object");
  if (byte() != ':') fail_peek("expected `:`");
  ++pos_;
}

// Starting from 128, the 127th open container leaves 1 and the 128th reaches 0 and fails. This
// also bounds the recursion of skip() and parse_value().
void TextReader::enter() {
  if (--remaining_depth_ == 0) fail_peek("recursion limit exceeded");
}

Kind TextReader::peek() {
  // next_key() leaves the colon unread. Since every value call goes through peek(), it is taken
  // exactly once, even when the caller did not peek.
  if (colon_pending_) take_colon();
  if (number_cached_) return cached_number_.kind;
  skip_whitespace();
  if (at_end()) fail_peek("EOF while parsing a value");
  switch (byte()) {
    case 'n':
      return Kind::kNull;
    case 't':
    case 'f':
      return Kind::kBool;
    case '"':
      return Kind::kString;
    case '[':
      return Kind::kArray;
    case '{':
      return Kind::kObject;
    default:
      if (byte() == '-' || is_digit(byte())) {
        // The kind of a number depends on its whole token, so it is scanned here, and a malformed
        // one already fails in peek(). Putting pos_ back keeps the value unconsumed, and the cache
        // spares read_number() and repeated peeks a second scan.
        const std::size_t start = pos_;
        cached_number_ = scan_number();
        cached_number_end_ = pos_;
        pos_ = start;
        number_cached_ = true;
        return cached_number_.kind;
      }
      fail_peek("expected value");
  }
}

// Steps over the first byte without comparing it, relying on the kind peek() gave. What follows
// the word is left to the next call: "nullx" fails there, not here.
void TextReader::expect_ident(std::string_view rest) {
  ++pos_;
  for (char expected : rest) {
    if (at_end()) fail("EOF while parsing a value");
    const char next = text_[pos_++];
    if (next != expected) fail("expected ident");
  }
}

void TextReader::read_null() {
  peek();
  expect_ident("ull");
}

bool TextReader::read_bool() {
  peek();
  if (byte() == 't') {
    expect_ident("rue");
    return true;
  }
  expect_ident("alse");
  return false;
}

Number TextReader::read_number() {
  peek();
  // Must be cleared, or the next peek() would report this number again. The cached end belongs to
  // the number just peeked, so calling this before another kind of value would move pos_ to a
  // stale place.
  number_cached_ = false;
  pos_ = cached_number_end_;
  return cached_number_;
}

Number TextReader::scan_number() {
  const std::size_t start = pos_;
  const bool negative = byte() == '-';
  if (negative) ++pos_;
  if (at_end()) fail("EOF while parsing a value");
  std::uint64_t significand = 0;
  bool overflow = false;
  const unsigned char first = byte();
  ++pos_;
  if (first == '0') {
    // A leading zero must stand alone: "0" and "0.5" pass, "01" fails.
    if (!at_end() && is_digit(byte())) fail_peek("invalid number");
  } else if (is_digit(first)) {
    significand = first - '0';
    while (!at_end() && is_digit(byte())) {
      const unsigned digit = byte() - '0';
      // Tests before multiplying, so nothing wraps. After 1844674407370955161 a digit 5 still
      // fits, giving 18446744073709551615, while a 6 sets `overflow`. From then on digits are only
      // stepped over, and the token is read as a float.
      if (significand > (UINT64_MAX - digit) / 10) overflow = true;
      if (!overflow) significand = significand * 10 + digit;
      ++pos_;
    }
  } else {
    fail("invalid number");
  }
  bool is_float = overflow;
  if (!at_end() && byte() == '.') {
    is_float = true;
    ++pos_;
    if (at_end()) fail_peek("EOF while parsing a value");
    if (!is_digit(byte())) fail_peek("invalid number");
    while (!at_end() && is_digit(byte())) ++pos_;
  }
  if (!at_end() && (byte() == 'e' || byte() == 'E')) {
    is_float = true;
    ++pos_;
    if (!at_end() && (byte() == '+' || byte() == '-')) ++pos_;
    if (at_end()) fail("EOF while parsing a value");
    const unsigned char digit = byte();
    ++pos_;
    if (!is_digit(digit)) fail("invalid number");
    while (!at_end() && is_digit(byte())) ++pos_;
  }
  Number number;
  if (!is_float) {
    if (!negative) {
      number.kind = Kind::kUnsigned;
      number.u = significand;
      return number;
    }
    if (significand != 0 && significand <= (std::uint64_t{1} << 63)) {
      number.kind = Kind::kSigned;
      // Negating as unsigned lets the magnitude 2^63 become the lowest int64, which has no
      // positive counterpart to negate.
      number.i = static_cast<std::int64_t>(0 - significand);
      return number;
    }
    // "-0" and integers below the signed range are floats.
  }
  const std::string_view token = text_.substr(start, pos_ - start);
  number.kind = Kind::kFloat;
  const auto result = std::from_chars(token.data(), token.data() + token.size(), number.f);
  // from_chars leaves number.f unset here and does not tell too large from too small. "1e400"
  // fails, while "-1e-400" becomes -0.0.
  if (result.ec == std::errc::result_out_of_range) {
    if (magnitude_above_one(token)) fail("number out of range");
    number.f = negative ? -0.0 : 0.0;
  }
  return number;
}

unsigned TextReader::scan_hex4() {
  // pos_ never passes the end of the text, so the subtraction cannot wrap. Moving to the end first
  // makes the error point there.
  if (text_.size() - pos_ < 4) {
    pos_ = text_.size();
    fail("EOF while parsing a string");
  }
  unsigned value = 0;
  bool valid = true;
  for (int i = 0; i < 4; ++i) {
    const int digit = text::hex_digit_value(text_[pos_ + i]);
    if (digit < 0) valid = false;
    value = value * 16 + static_cast<unsigned>(digit < 0 ? 0 : digit);
  }
  // All four bytes are consumed before a bad one is reported, so the error stands after the group.
  pos_ += 4;
  if (!valid) fail("invalid escape");
  return value;
}

void TextReader::scan_escape(std::string& scratch) {
  // pos_ is just past the backslash.
  if (at_end()) fail("EOF while parsing a string");
  const char c = text_[pos_++];
  switch (c) {
    case '"':
      scratch += '"';
      return;
    case '\\':
      scratch += '\\';
      return;
    case '/':
      scratch += '/';
      return;
    case 'b':
      scratch += '\b';
      return;
    case 'f':
      scratch += '\f';
      return;
    case 'n':
      scratch += '\n';
      return;
    case 'r':
      scratch += '\r';
      return;
    case 't':
      scratch += '\t';
      return;
    case 'u':
      break;
    default:
      fail("invalid escape");
  }
  const unsigned high = scan_hex4();
  if (high >= 0xDC00 && high <= 0xDFFF) fail("lone leading surrogate in hex escape");
  if (high < 0xD800 || high > 0xDBFF) {
    text::append_utf8(scratch, high);
    return;
  }
  for (char expected : {'\\', 'u'}) {
    if (at_end()) fail("EOF while parsing a string");
    if (text_[pos_++] != expected) fail("unexpected end of hex escape");
  }
  const unsigned low = scan_hex4();
  if (low < 0xDC00 || low > 0xDFFF) fail("lone leading surrogate in hex escape");
  text::append_utf8(scratch, 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
}

// Without escapes the result is a view into the text and nothing is copied. The first backslash
// switches to `scratch`, which then collects the plain runs between escapes. Such a view lasts
// only until the same scratch is used again, which is why keys and string values have separate
// ones.
std::string_view TextReader::scan_string(std::string& scratch) {
  ++pos_;  // opening quote
  const std::size_t start = pos_;
  bool copied = false;
  std::size_t run_start = start;
  for (;;) {
    if (at_end()) fail("EOF while parsing a string");
    const unsigned char c = byte();
    if (c == '"') break;
    if (c == '\\') {
      if (!copied) {
        scratch.clear();
        copied = true;
      }
      scratch.append(text_.substr(run_start, pos_ - run_start));
      ++pos_;
      scan_escape(scratch);
      run_start = pos_;
      continue;
    }
    if (c < 0x20) {
      ++pos_;
      fail("control character (\\u0000-\\u001F) found while parsing a string");
    }
    ++pos_;
  }
  std::string_view result;
  if (copied) {
    scratch.append(text_.substr(run_start, pos_ - run_start));
    result = scratch;
  } else {
    result = text_.substr(start, pos_ - start);
  }
  ++pos_;  // closing quote
  // Checked on the decoded bytes as a whole, so a failure is placed after the closing quote, not
  // at the bad byte.
  if (!text::is_valid_utf8(result)) fail("invalid unicode code point");
  return result;
}

std::string TextReader::read_string() {
  peek();
  return std::string(scan_string(string_scratch_));
}

void TextReader::begin_array() {
  peek();
  enter();
  ++pos_;
  first_.push_back(true);
}

// Leaves the ']' for end_array(). Before the first element no comma is looked for, so "[,1]" gets
// true here and fails in the peek() that follows.
bool TextReader::next_element() {
  skip_whitespace();
  if (at_end()) {
    fail_peek("EOF while parsing a list");
  }
  if (byte() == ']') return false;
  if (first_.back()) {
    first_.back() = false;
    return true;
  }
  if (byte() != ',') fail_peek("expected `,` or `]`");
  ++pos_;
  skip_whitespace();
  if (at_end()) fail_peek("EOF while parsing a value");
  if (byte() == ']') fail_peek("trailing comma");
  return true;
}

void TextReader::end_array() {
  skip_whitespace();
  if (at_end()) fail_peek("EOF while parsing a list");
  // A caller may stop before next_element() returns false, as the positional record form does
  // after its last field. A comma then means either "[1,]" or surplus elements, and the two get
  // different messages.
  if (byte() == ',') {
    ++pos_;
    skip_whitespace();
    if (!at_end() && byte() == ']') fail_peek("trailing comma");
    fail_peek("trailing characters");
  }
  if (byte() != ']') fail_peek("trailing characters");
  ++pos_;
  first_.pop_back();
  leave();
}

void TextReader::begin_object() {
  peek();
  enter();
  ++pos_;
  first_.push_back(true);
  if (refuse_duplicates_) object_keys_.emplace_back();
}

std::optional<std::string_view> TextReader::next_key() {
  skip_whitespace();
  if (at_end()) fail_peek("EOF while parsing an object");
  if (byte() == '}') return std::nullopt;
  if (first_.back()) {
    first_.back() = false;
  } else {
    if (byte() != ',') fail_peek("expected `,` or `}`");
    ++pos_;
    skip_whitespace();
    if (at_end()) fail_peek("EOF while parsing a value");
    if (byte() == '}') fail_peek("trailing comma");
  }
  if (byte() != '"') fail_peek("key must be a string");
  const std::string_view key = scan_string(key_scratch_);
  if (refuse_duplicates_ && !object_keys_.back().emplace(key).second) {
    fail("duplicate key `" + std::string(key) + "`");
  }
  colon_pending_ = true;
  return key;
}

void TextReader::end_object() {
  skip_whitespace();
  if (at_end()) fail_peek("EOF while parsing an object");
  if (byte() == ',') fail_peek("trailing comma");
  if (byte() != '}') fail_peek("trailing characters");
  ++pos_;
  first_.pop_back();
  if (refuse_duplicates_) object_keys_.pop_back();
  leave();
}

void TextReader::skip() {
  switch (peek()) {
    case Kind::kNull:
      read_null();
      return;
    case Kind::kBool:
      read_bool();
      return;
    case Kind::kString:
      // Scans and checks the string without building a std::string for the caller.
      scan_string(string_scratch_);
      return;
    case Kind::kArray:
      begin_array();
      while (next_element()) skip();
      end_array();
      return;
    case Kind::kObject:
      begin_object();
      while (next_key()) skip();
      end_object();
      return;
    default:
      read_number();
  }
}

Value TextReader::parse_value() {
  switch (peek()) {
    case Kind::kNull:
      read_null();
      return Value();
    case Kind::kBool:
      return Value(read_bool());
    case Kind::kString:
      return Value(std::string(scan_string(string_scratch_)));
    case Kind::kArray: {
      Value array = Value::array();
      auto& elements = *array.get_ptr<Value::array_t*>();
      begin_array();
      while (next_element()) elements.push_back(parse_value());
      end_array();
      return array;
    }
    case Kind::kObject: {
      Value object = Value::object();
      auto& members = *object.get_ptr<Value::object_t*>();
      begin_object();
      while (auto key = next_key()) {
        // Copied before the value is parsed, because a nested object's next_key() may overwrite
        // the scratch that `key` points into.
        std::string name(*key);
        // A repeated key replaces the earlier value; when duplicates are refused, next_key() has
        // already thrown.
        members.insert_or_assign(std::move(name), parse_value());
      }
      end_object();
      return object;
    }
    default: {
      const Number number = read_number();
      if (number.kind == Kind::kUnsigned) return Value(number.u);
      if (number.kind == Kind::kSigned) return Value(number.i);
      return Value(number.f);
    }
  }
}

Value TextReader::read_value() {
  return parse_value();
}

void TextReader::finish() {
  skip_whitespace();
  if (!at_end()) fail_peek("trailing characters");
}

// Without finish(), a text such as "1 2" would be accepted as 1.
Value TextReader::parse_document() {
  Value value = parse_value();
  finish();
  return value;
}

}  // namespace quenlow::json
