/*
 * Cuts a command line into pieces with small left-to-right scanners that keep their quote and
 * escape state in local variables, so calls do not affect one another. Segments and words come
 * back with their quotes and backslashes still in place. Unquoting therefore has to follow
 * splitting: done first, it would turn a quoted ";" or space into a separator. The substitution
 * scanner leaves finding the closing mark to the bracket and backtick helpers and resumes just
 * after it.
 */
#include "services/command_safety/command_words.h"

#include <algorithm>

#include "support/text/hex_digit.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::command_safety {
namespace {

void keep_segment(std::vector<std::string>& segments, const std::string& segment) {
  const std::string_view trimmed = text::trim(segment);
  // Dropping empty pieces lets "&&" and "||" need no case of their own: `a && b` splits at both
  // "&" signs, and the empty text between them disappears here.
  if (!trimmed.empty()) segments.emplace_back(trimmed);
}

}  // namespace

std::size_t substitution_end(std::string_view text, std::size_t i) {
  return matching_close(text, i, '(', ')');
}

// `depth` counts only brackets opened after `i`, so the `close` met at depth 0 is the answer: for
// "a (b) c)" from 0, the one at 4 brings depth back to 0 and 7 is returned. `open` and `close`
// must differ, since `open` is tested first.
std::size_t matching_close(std::string_view text, std::size_t i, char open, char close) {
  int depth = 0;
  char quote = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    // Tested before the backslash, because inside single quotes a backslash is an ordinary
    // character.
    if (quote == '\'') {
      if (c == '\'') quote = 0;
    } else if (c == '\\') {
      ++i;
    } else if (quote == '"') {
      if (c == '"') quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == open) {
      ++depth;
    } else if (c == close) {
      if (depth == 0) return i;
      --depth;
    }
  }
  return text.size();
}

std::size_t backtick_end(std::string_view text, std::size_t i) {
  for (; i < text.size(); ++i) {
    if (text[i] == '\\') {
      // Skips the escaped character, so "\`" does not end the substitution.
      ++i;
    } else if (text[i] == '`') {
      return i;
    }
  }
  return text.size();
}

std::vector<std::string> split_segments(std::string_view line) {
  std::vector<std::string> segments;
  std::string current;
  bool escape = false;
  char quote = 0;
  for (const char c : line) {
    if (escape) {
      current += c;
      escape = false;
    } else if (c == '\\') {
      current += c;
      escape = true;
    } else if (quote != 0) {
      current += c;
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      current += c;
      quote = c;
    } else if (c == '\n' || c == '&' || c == ';' || c == '|') {
      keep_segment(segments, current);
      current.clear();
    } else {
      current += c;
    }
  }
  keep_segment(segments, current);
  return segments;
}

std::vector<std::string> split_words(std::string_view segment) {
  std::vector<std::string> words;
  std::string current;
  bool in_word = false;
  char quote = 0;
  for (std::size_t i = 0; i < segment.size();) {
    // An ill-formed byte counts as one character that is not white space.
    const text::CharAt ch = text::char_at(segment, i);
    const std::string_view bytes = segment.substr(i, ch.size);
    i += ch.size;
    if (quote != 0) {
      current += bytes;
      // A quote of the other kind is plain text here, so `"it's"` stays open until its second
      // double quote.
      if (ch.code == static_cast<unsigned char>(quote)) quote = 0;
    } else if (text::is_white_space(ch.code)) {
      if (in_word) words.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it must be cleared before the next word.
      current.clear();
      in_word = false;
    } else {
      current += bytes;
      in_word = true;
      if (ch.code == '"' || ch.code == '\'') quote = static_cast<char>(ch.code);
    }
  }
  // An unclosed quote is no error: the word runs to the end of the segment.
  if (in_word) words.push_back(std::move(current));
  return words;
}

std::vector<std::string> command_substitutions(std::string_view line) {
  std::vector<std::string> inner;
  bool in_double = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\') {
      ++i;
    } else if (c == '\'' && !in_double) {
      const std::size_t close = line.find('\'', i + 1);
      // With no closing quote, the rest of the line is quoted text and holds no substitution.
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '"') {
      in_double = !in_double;
    } else if (c == '$' && i + 1 < line.size() && line[i + 1] == '(') {
      const std::size_t end = substitution_end(line, i + 2);
      inner.emplace_back(line.substr(i + 2, end - (i + 2)));
      // Jumping to the closing mark keeps quotes inside the substitution from toggling
      // `in_double`, and leaves nested substitutions within the returned text.
      i = end;
    } else if (c == '`') {
      const std::size_t end = backtick_end(line, i + 1);
      inner.emplace_back(line.substr(i + 1, end - (i + 1)));
      i = end;
    }
  }
  return inner;
}

std::string unquote(std::string_view word, QuoteRules rules) {
  const bool posix_escapes = rules == QuoteRules::kPosix;
  const bool single_quotes = rules != QuoteRules::kCmd;
  std::string out;
  out.reserve(word.size());
  char quote = 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    const bool has_next = i + 1 < word.size();
    if (quote == '\'') {
      if (c == '\'') {
        quote = 0;
      } else {
        out += c;
      }
    } else if (quote == '"') {
      if (c == '"') {
        // Closing a quote does not end the word, so `a"b c"d` becomes `ab cd`.
        quote = 0;
      } else if (posix_escapes && c == '\\' && has_next &&
                 std::string_view("\"\\$`").find(word[i + 1]) != std::string_view::npos) {
        out += word[++i];
      } else {
        out += c;
      }
    } else if (c == '"' || (c == '\'' && single_quotes)) {
      quote = c;
    } else if (posix_escapes && c == '\\' && has_next) {
      out += word[++i];
    } else {
      out += c;
    }
  }
  return out;
}

void decode_octal_escape(std::string_view text, std::size_t& pos, int max_digits,
                         std::string& out) {
  unsigned code = 0;
  for (int n = 0; n < max_digits && pos < text.size() && text[pos] >= '0' && text[pos] <= '7';
       ++n) {
    code = code * 8 + (text[pos++] - '0');
  }
  // Three digits can exceed a byte, so the low eight bits are kept: 777 is 511 and gives 255. With
  // no digit at all, a zero byte is added.
  out += static_cast<char>(code & 0xFF);
}

void decode_hex_escape(std::string_view text, std::size_t& pos, char letter, std::string& out) {
  const int max_digits = letter == 'x' ? 2 : letter == 'u' ? 4 : 8;
  char32_t code = 0;
  int digits = 0;
  while (digits < max_digits && pos < text.size() && text::hex_digit_value(text[pos]) >= 0) {
    code = code * 16 + text::hex_digit_value(text[pos++]);
    ++digits;
  }
  if (digits == 0) {
    out += '\\';
    out += letter;
  } else if (letter == 'x') {
    out += static_cast<char>(code);
  } else {
    // Eight digits fit in 32 bits but can pass the last Unicode code point, so larger values are
    // capped there.
    text::append_utf8(out, std::min<char32_t>(code, 0x10FFFF));
  }
}

std::string shell_quoted(std::string_view word) {
  // An empty word must be quoted as '', or it would vanish from the line.
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789_./=:@%+,-") == std::string_view::npos;
  if (plain) return std::string(word);
  std::string out = "'";
  for (const char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace quenlow::services::command_safety
