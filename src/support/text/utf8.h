// UTF-8 validation, lossy decoding and cuts that never split a character.
//
// "Character" means a Unicode scalar value. The cutting and counting functions expect valid
// UTF-8 (run outside bytes through to_utf8_lossy first); on other input they stay inside the
// text but their counts carry no meaning.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quenlow::text {

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlong forms, nothing past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` as UTF-8 with each maximal ill-formed subpart replaced by one U+FFFD (the rule of the
// WHATWG decoder and of Rust's String::from_utf8_lossy). Valid input comes back unchanged.
std::string to_utf8_lossy(std::string_view bytes);

// Number of characters in `text`.
std::size_t char_count(std::string_view text);

// The first `n` characters of `text` (all of it when it has fewer).
std::string_view take_chars(std::string_view text, std::size_t n);

// The last `n` characters of `text` (all of it when it has fewer).
std::string_view last_chars(std::string_view text, std::size_t n);

// True when byte offset `index` starts a character or is the end of `text`.
bool is_char_boundary(std::string_view text, std::size_t index);

// The largest character boundary at or below `index` (text.size() when `index` is past the end).
std::size_t floor_char_boundary(std::string_view text, std::size_t index);

// The smallest character boundary at or above `index` (text.size() when `index` is past the end).
std::size_t ceil_char_boundary(std::string_view text, std::size_t index);

// The longest prefix of `text` of at most `max_bytes` bytes that ends on a character boundary.
std::string_view truncate_bytes(std::string_view text, std::size_t max_bytes);

// Appends the UTF-8 form of `code`, which is at most U+10FFFF (a surrogate is written as its
// three bytes, as it comes).
void append_utf8(std::string& out, char32_t code);

// One character read loosely: its code point and its length in bytes.
struct CharAt {
  char32_t code = 0;
  std::size_t size = 1;
};

// The character that starts at byte `i` (< text.size()) by its lead byte and continuation
// bytes alone (overlong forms and surrogates are not checked); a byte that starts no such
// sequence counts as one U+FFFD of one byte.
CharAt char_at(std::string_view text, std::size_t i);

}  // namespace quenlow::text
