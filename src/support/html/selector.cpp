/*
 * Turns selector text into the lists of compounds and combinators that matching runs on, with a
 * hand-written recursive descent parser. One position moves forward through the text: group splits
 * at commas, complex at combinators, and compound collects the tests for one element. A blank
 * between compounds may be a combinator or mere spacing, which complex decides from what follows
 * it. Text that does not fit ends in fail, which throws, so a caller gets a whole group or
 * nothing.
 */
#include "support/html/selector.h"

#include <fmt/format.h>

#include <cstdint>
#include <utility>

#include "support/text/case_map.h"
#include "support/text/hex_digit.h"
#include "support/text/utf8.h"

namespace quenlow::html {
namespace {

bool is_selector_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool is_name_start(char c) {
  // Plain char may be signed, so the byte is made unsigned before the test. The bytes of a
  // multi-byte UTF-8 character then all pass as parts of a name.
  const auto byte = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || byte >= 0x80;
}

bool is_name_char(char c) {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '-';
}

// A CSS escape's code point: NUL, surrogates and values past U+10FFFF become U+FFFD.
void append_escaped(std::string& out, std::uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  text::append_utf8(out, cp);
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::vector<ComplexSelector> group() {
    std::vector<ComplexSelector> out;
    skip_blanks();
    while (true) {
      out.push_back(complex());
      skip_blanks();
      if (at_end()) return out;
      if (peek() != ',') fail("expected \",\"");
      ++pos_;
      skip_blanks();
    }
  }

 private:
  ComplexSelector complex() {
    ComplexSelector out;
    out.compounds.push_back(compound());
    while (true) {
      // Blanks before a comma, ">" or the end are mere spacing; before anything else they are the
      // descendant combinator. "a:b" has no blank before ":" and fails here.
      const bool blank = skip_blanks();
      if (at_end() || peek() == ',') return out;
      if (peek() == '>') {
        ++pos_;
        skip_blanks();
        out.combinators.push_back(Combinator::kChild);
      } else if (blank) {
        out.combinators.push_back(Combinator::kDescendant);
      } else {
        fail("unexpected character");
      }
      // Checked before the next compound is added, so no selector exceeds kMaxCompounds and the
      // matcher's 64-bit masks have a bit for each compound.
      if (out.compounds.size() == Selector::kMaxCompounds) fail("too many compound selectors");
      out.compounds.push_back(compound());
    }
  }

  Compound compound() {
    Compound out;
    const std::size_t start = pos_;
    if (!at_end() && peek() == '*') {
      ++pos_;
    } else if (starts_identifier()) {
      out.tag = text::to_ascii_lower(identifier());
    }
    while (!at_end()) {
      const char c = peek();
      if (c == '.') {
        ++pos_;
        if (!starts_identifier()) fail("expected a class name");
        out.classes.push_back(identifier());
      } else if (c == '#') {
        ++pos_;
        // An id may start with a digit, unlike a class name: "#1a" is accepted, ".1a" is not.
        if (at_end() || !(is_name_char(peek()) || peek() == '\\')) fail("expected an id");
        out.ids.push_back(name());
      } else if (c == '[') {
        ++pos_;
        out.attributes.push_back(attribute());
      } else {
        break;
      }
    }
    // Nothing was consumed, as for empty text or the gap in "a,,b". Without this, an empty
    // compound would match any element.
    if (pos_ == start) fail("expected a selector");
    return out;
  }

  AttributeTest attribute() {
    AttributeTest out;
    skip_blanks();
    if (!starts_identifier()) fail("expected an attribute name");
    out.name = text::to_ascii_lower(identifier());
    skip_blanks();
    if (at_end()) fail("expected \"]\"");
    if (peek() == ']') {
      ++pos_;
      return out;
    }
    out.match = match_operator();
    skip_blanks();
    if (at_end()) fail("expected an attribute value");
    if (peek() == '"' || peek() == '\'') {
      out.value = quoted();
    } else if (starts_identifier()) {
      out.value = identifier();
    } else {
      fail("expected an attribute value");
    }
    skip_blanks();
    // An unquoted value takes a directly following "i" into itself, so [a=vi] has the value "vi"
    // and [a=v i] has the flag. After a quoted value the blank may be left out.
    if (!at_end() && (peek() == 'i' || peek() == 'I' || peek() == 's' || peek() == 'S')) {
      out.ignore_case = peek() == 'i' || peek() == 'I';
      ++pos_;
      skip_blanks();
    }
    if (at_end() || peek() != ']') fail("expected \"]\"");
    ++pos_;
    return out;
  }

  AttributeMatch match_operator() {
    const char c = peek();
    if (c == '=') {
      ++pos_;
      return AttributeMatch::kEquals;
    }
    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '=') {
      AttributeMatch match;
      switch (c) {
        case '~':
          match = AttributeMatch::kIncludes;
          break;
        case '|':
          match = AttributeMatch::kDashMatch;
          break;
        case '^':
          match = AttributeMatch::kPrefix;
          break;
        case '$':
          match = AttributeMatch::kSuffix;
          break;
        case '*':
          match = AttributeMatch::kSubstring;
          break;
        default:
          fail("expected an attribute operator");
      }
      pos_ += 2;
      return match;
    }
    fail("expected an attribute operator");
  }

  bool starts_identifier() const {
    if (at_end()) return false;
    const char c = peek();
    if (is_name_start(c) || c == '\\') return true;
    // A leading "-" needs a name start, a second "-" or an escape after it: "-a" and "--a" are
    // identifiers, "-1" is not.
    if (c != '-' || pos_ + 1 >= text_.size()) return false;
    const char next = text_[pos_ + 1];
    return is_name_start(next) || next == '-' || next == '\\';
  }

  // Callers check starts_identifier first; name itself would accept a leading digit or return an
  // empty string.
  std::string identifier() { return name(); }

  // Name characters and escapes.
  std::string name() {
    std::string out;
    while (!at_end()) {
      const char c = peek();
      if (c == '\\') {
        escape(out);
      } else if (is_name_char(c)) {
        out += c;
        ++pos_;
      } else {
        break;
      }
    }
    return out;
  }

  std::string quoted() {
    const char quote = peek();
    ++pos_;
    std::string out;
    while (true) {
      if (at_end()) fail("unterminated string");
      const char c = peek();
      if (c == quote) {
        ++pos_;
        return out;
      }
      if (c == '\\') {
        escape(out);
      } else {
        out += c;
        ++pos_;
      }
    }
  }

  // A backslash escape: up to six hex digits (and one blank after them), or the next character.
  void escape(std::string& out) {
    ++pos_;
    if (at_end()) fail("unterminated escape");
    if (text::hex_digit_value(peek()) >= 0) {
      std::uint32_t cp = 0;
      for (int digits = 0; digits < 6 && !at_end() && text::hex_digit_value(peek()) >= 0;
           ++digits) {
        cp = cp * 16 + static_cast<std::uint32_t>(text::hex_digit_value(peek()));
        ++pos_;
      }
      // The blank ends the digits and is dropped: "\31 23" gives "1" followed by "23", so "123".
      if (!at_end() && is_selector_space(peek())) ++pos_;
      append_escaped(out, cp);
      return;
    }
    // One byte is enough for a multi-byte UTF-8 character too: its other bytes are 0x80 or above,
    // and the caller's loop copies them.
    out += peek();
    ++pos_;
  }

  bool skip_blanks() {
    const std::size_t start = pos_;
    while (!at_end() && is_selector_space(peek())) ++pos_;
    return pos_ != start;
  }

  bool at_end() const { return pos_ >= text_.size(); }
  // No bounds check: at_end must be false.
  char peek() const { return text_[pos_]; }

  [[noreturn]] void fail(std::string_view what) const {
    throw SelectorError(
        fmt::format("unsupported selector \"{}\": {} at offset {}", text_, what, pos_));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

Selector Selector::parse(std::string_view text) {
  Selector selector;
  // The parsed strings are copies, so `text` need not outlive the result.
  selector.alternatives_ = Parser(text).group();
  return selector;
}

}  // namespace quenlow::html
