/*
 * Compiles a glob once into a flat list of tokens, then matches texts against that list by
 * backtracking. The constructor decodes the pattern into code points, so `?` takes a character and
 * not a byte, and it throws on bad syntax before any matching can start. Texts go through the same
 * decoder and then to match_from(), which recurses only at star tokens. Matching changes nothing
 * in the pattern. escape() writes classes of one character, which the constructor turns back into
 * literal text.
 */
#include "support/glob/pattern.h"

#include <algorithm>

#include "support/text/utf8.h"

namespace quenlow::glob {
namespace {

// Only '/' separates components; a backslash is an ordinary character in these patterns.
bool is_separator(char32_t c) {
  return c == U'/';
}

}  // namespace

PatternError::PatternError(std::size_t position, std::string_view reason)
    : std::runtime_error("Pattern syntax error near position " + std::to_string(position) + ": " +
                         std::string(reason)),
      position_(position),
      reason_(reason) {}

// The lead byte gives the length and each further byte adds six bits: E2 82 AC starts as 2,
// becomes 0x82 and ends as 0x20AC. On failure `out` still holds the characters decoded before the
// bad sequence.
bool decode_utf8(std::string_view text, std::vector<char32_t>& out) {
  out.clear();
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    unsigned char lead = byte(i);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t c = 0;
    // The smallest value that needs this many bytes. A lower result is an overlong form, such as
    // C0 80 for 0, and is refused below.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
      return false;
    }
    if (i + length > n) return false;
    for (std::size_t k = 1; k < length; ++k) {
      unsigned char next = byte(i + k);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    out.push_back(c);
    i += length;
  }
  return true;
}

Pattern::Pattern(std::string_view text) {
  std::vector<char32_t> chars;
  if (!decode_utf8(text, chars)) {
    // Patterns come from JSON text and are valid UTF-8; anything else matches literally.
    chars.assign(text.begin(), text.end());
  }
  const std::size_t n = chars.size();
  std::size_t i = 0;
  // Reads the class members in [from, to). A '-' makes a range only with a character on both
  // sides: "a-z" is one range, "a-" two single characters. A reversed range such as "z-a" is
  // accepted and contains nothing.
  auto parse_specifiers = [&](std::size_t from, std::size_t to) {
    std::vector<Range> ranges;
    std::size_t k = from;
    while (k < to) {
      if (k + 3 <= to && chars[k + 1] == U'-') {
        ranges.push_back({chars[k], chars[k + 2]});
        k += 3;
      } else {
        ranges.push_back({chars[k], chars[k]});
        k += 1;
      }
    }
    return ranges;
  };
  while (i < n) {
    char32_t c = chars[i];
    if (c == U'?') {
      tokens_.push_back(Token{Kind::kAnyChar, 0, {}});
      is_literal_ = false;
      ++i;
    } else if (c == U'*') {
      is_literal_ = false;
      std::size_t old = i;
      while (i < n && chars[i] == U'*') ++i;
      std::size_t count = i - old;
      if (count > 2) throw PatternError(old + 2, kWildcardsError);
      if (count == 1) {
        tokens_.push_back(Token{Kind::kAnySequence, 0, {}});
        continue;
      }
      // `**` must be a whole path component: "a/**/b" is fine, "a**/b" and "a/**b" are not.
      if (i == 2 || is_separator(chars[i - count - 1])) {
        if (i < n && is_separator(chars[i])) {
          ++i;
        } else if (i != n) {
          throw PatternError(i, kRecursiveWildcardsError);
        }
      } else {
        throw PatternError(old - 1, kRecursiveWildcardsError);
      }
      if (!(tokens_.size() > 1 && tokens_.back().kind == Kind::kAnyRecursiveSequence)) {
        recursive_ = true;
        tokens_.push_back(Token{Kind::kAnyRecursiveSequence, 0, {}});
      }
    } else if (c == U'[') {
      // The search for ']' skips the first member, so "[!]]" excludes ']'. The shortest negated
      // class has four characters, which makes "[!]" an error.
      if (i + 4 <= n && chars[i + 1] == U'!') {
        auto close =
            std::find(chars.begin() + static_cast<std::ptrdiff_t>(i + 3), chars.end(), U']');
        if (close != chars.end()) {
          auto j = static_cast<std::size_t>(close - chars.begin()) - (i + 3);
          tokens_.push_back(Token{Kind::kAnyExcept, 0, parse_specifiers(i + 2, i + 3 + j)});
          i += j + 4;
          continue;
        }
      } else if (i + 3 <= n && chars[i + 1] != U'!') {
        auto close =
            std::find(chars.begin() + static_cast<std::ptrdiff_t>(i + 2), chars.end(), U']');
        if (close != chars.end()) {
          // For "[]]" at i = 0 the close is at 2, j is 0, the members are [1, 2) and i moves on to
          // 3.
          auto j = static_cast<std::size_t>(close - chars.begin()) - (i + 2);
          tokens_.push_back(Token{Kind::kAnyWithin, 0, parse_specifiers(i + 1, i + 2 + j)});
          i += j + 3;
          continue;
        }
      }
      throw PatternError(i, kInvalidRangeError);
    } else {
      tokens_.push_back(Token{Kind::kChar, c, {}});
      ++i;
    }
  }
  // A class of one character stands for that character (what escape() writes).
  auto one_character = [](const Token& token) {
    if (token.kind == Kind::kChar) return true;
    return token.kind == Kind::kAnyWithin && token.specifiers.size() == 1 &&
           token.specifiers[0].first == token.specifiers[0].last;
  };
  is_literal_ = is_literal_ && std::all_of(tokens_.begin(), tokens_.end(), one_character);
  if (is_literal_) {
    for (const auto& token : tokens_) {
      text::append_utf8(literal_, token.kind == Kind::kChar ? token.c : token.specifiers[0].first);
    }
  }
}

// Goes by the token, not by literal(): "[.]" compiles to a class and gives false.
bool Pattern::starts_with_literal_dot() const {
  return !tokens_.empty() && tokens_[0].kind == Kind::kChar && tokens_[0].c == U'.';
}

bool Pattern::matches(std::string_view text) const {
  // Kept per thread to reuse its capacity; decode_utf8() clears it first.
  thread_local std::vector<char32_t> chars;
  if (!decode_utf8(text, chars)) return false;
  return match_from(true, chars.data(), chars.data() + chars.size(), 0) == Outcome::kMatch;
}

// Matches the tokens from `first` on against [text, end). kSubPatternMismatch lets the star above
// try a longer run. kEntirePatternMismatch means the text ran out first; a longer run would leave
// even less, so every level gives up at once instead of trying the remaining splits.
Pattern::Outcome Pattern::match_from(bool follows_separator, const char32_t* text,
                                     const char32_t* end, std::size_t first) const {
  for (std::size_t t = first; t < tokens_.size(); ++t) {
    const Token& token = tokens_[t];
    if (token.kind == Kind::kAnySequence || token.kind == Kind::kAnyRecursiveSequence) {
      Outcome empty = match_from(follows_separator, text, end, t + 1);
      if (empty != Outcome::kSubPatternMismatch) return empty;
      while (text != end) {
        char32_t c = *text++;
        follows_separator = is_separator(c);
        if (token.kind == Kind::kAnyRecursiveSequence && !follows_separator) continue;
        Outcome rest = match_from(follows_separator, text, end, t + 1);
        if (rest != Outcome::kSubPatternMismatch) return rest;
      }
      continue;
    }
    if (text == end) return Outcome::kEntirePatternMismatch;
    char32_t c = *text++;
    bool ok = false;
    switch (token.kind) {
      case Kind::kAnyChar:
        ok = true;
        break;
      case Kind::kChar:
        ok = c == token.c;
        break;
      case Kind::kAnyWithin:
      case Kind::kAnyExcept: {
        bool within = std::any_of(token.specifiers.begin(), token.specifiers.end(),
                                  [c](const Range& r) { return c >= r.first && c <= r.last; });
        ok = (token.kind == Kind::kAnyWithin) == within;
        break;
      }
      default:
        break;
    }
    if (!ok) return Outcome::kSubPatternMismatch;
    follows_separator = is_separator(c);
  }
  return text == end ? Outcome::kMatch : Outcome::kSubPatternMismatch;
}

// Working on bytes is enough, since no byte of a multi-byte UTF-8 character equals an ASCII
// metacharacter. '!' and '-' need no brackets: they mean something only inside a class, and each
// '[' of the text is itself bracketed. "a*b" becomes "a[*]b".
std::string escape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '?' || c == '*' || c == '[' || c == ']') {
      escaped.push_back('[');
      escaped.push_back(c);
      escaped.push_back(']');
    } else {
      escaped.push_back(c);
    }
  }
  return escaped;
}

}  // namespace quenlow::glob
