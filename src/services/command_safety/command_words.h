// The lexical pieces the dangerous-command check works on: simple-command segments, words,
// command substitutions and unquoting.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quenlow::services::command_safety {

// The trimmed, non-empty segments of `line` between unquoted, unescaped line feeds, "&", ";"
// and "|". A backslash escapes the next character, also inside quotes.
std::vector<std::string> split_segments(std::string_view line);

// The words of a segment: runs of non-white-space, where quoted white space stays inside the
// word. Quote characters stay part of the word; backslashes mean nothing here.
std::vector<std::string> split_words(std::string_view segment);

// The texts inside "$(…)" and backticks that lie outside single quotes, outermost only. An
// unclosed substitution runs to the end of the line.
std::vector<std::string> command_substitutions(std::string_view line);

// The end of the "$(…)" whose inside starts at `i`: the position of its closing parenthesis, or
// text.size() when it is not closed. Quotes, escapes and nested parentheses are skipped over.
std::size_t substitution_end(std::string_view text, std::size_t i);

// The position of the `close` that ends a bracket whose inside starts at `i`, or text.size()
// when it is not closed. Quotes, escapes and nested `open`…`close` pairs are skipped over.
std::size_t matching_close(std::string_view text, std::size_t i, char open, char close);

// The position of the backtick that closes one opened before `i`, or text.size().
std::size_t backtick_end(std::string_view text, std::size_t i);

// How a shell reads quotes in a word.
enum class QuoteRules {
  kPosix,       // '…' and "…"; a backslash escapes outside quotes and " \ $ ` inside "…"
  kCmd,         // "…" only; backslashes are plain characters
  kPowerShell,  // '…' and "…"; backslashes are plain characters
};

// `word` without its quotes, as `rules` read it.
std::string unquote(std::string_view word, QuoteRules rules);

// `word` as one word of a POSIX shell line: as it is when it holds nothing the shell reads, else
// in single quotes (`it's` becomes `'it'\''s'`).
std::string shell_quoted(std::string_view word);

// The backslash escapes that $'…' and printf share, each read from `pos` on (just past its
// letter) and added to `out`: up to `max_digits` octal digits as one byte; the hex digits of
// `\xHH` (a byte), `\uHHHH` and `\UHHHHHHHH` (UTF-8), or the escape as written when no digit
// follows its letter.
void decode_octal_escape(std::string_view text, std::size_t& pos, int max_digits, std::string& out);
void decode_hex_escape(std::string_view text, std::size_t& pos, char letter, std::string& out);

}  // namespace quenlow::services::command_safety
