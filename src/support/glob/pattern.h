// Glob patterns: `?` one character, `*` any run of characters, `**` as a whole path component
// for any number of folders, `[...]` / `[!...]` classes with `a-z` ranges. Case-sensitive,
// wildcards match a leading dot, and `*` may match "/" when a whole path is compared.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quenlow::glob {

// A malformed pattern. what() is "Pattern syntax error near position {position}: {reason}",
// the position counted in characters from the pattern's start.
class PatternError : public std::runtime_error {
 public:
  PatternError(std::size_t position, std::string_view reason);

  std::size_t position() const { return position_; }
  const std::string& reason() const { return reason_; }

 private:
  std::size_t position_;
  std::string reason_;
};

inline constexpr std::string_view kRecursiveWildcardsError =
    "recursive wildcards must form a single path component";
inline constexpr std::string_view kWildcardsError =
    "wildcards are either regular `*` or recursive `**`";
inline constexpr std::string_view kInvalidRangeError = "invalid range pattern";

class Pattern {
 public:
  // Compiles `text` (UTF-8). Throws PatternError.
  explicit Pattern(std::string_view text);

  // True when the whole of `text` (UTF-8) matches; false for text that is not valid UTF-8.
  bool matches(std::string_view text) const;

  // True when the pattern holds a `**`.
  bool is_recursive() const { return recursive_; }
  // The text the pattern stands for when it holds no wildcard and no class but of one character
  // ("[*]", as escape() writes it, stands for "*"); empty otherwise.
  const std::string& literal() const { return literal_; }
  bool is_literal() const { return is_literal_; }
  // True when the pattern opens with a literal '.'.
  bool starts_with_literal_dot() const;

 private:
  enum class Kind { kChar, kAnyChar, kAnySequence, kAnyRecursiveSequence, kAnyWithin, kAnyExcept };
  struct Range {
    char32_t first;
    char32_t last;
  };
  struct Token {
    Kind kind;
    char32_t c = 0;                 // kChar
    std::vector<Range> specifiers;  // kAnyWithin, kAnyExcept (a single character is a range)
  };
  enum class Outcome { kMatch, kSubPatternMismatch, kEntirePatternMismatch };

  Outcome match_from(bool follows_separator, const char32_t* text, const char32_t* end,
                     std::size_t token) const;

  std::vector<Token> tokens_;
  bool recursive_ = false;
  bool is_literal_ = true;
  std::string literal_;
};

// `text` with every metacharacter (`?`, `*`, `[`, `]`) put in brackets, so that a pattern built
// around it matches it literally.
std::string escape(std::string_view text);

// `text` decoded into characters; false when it is not valid UTF-8.
bool decode_utf8(std::string_view text, std::vector<char32_t>& out);

}  // namespace quenlow::glob
