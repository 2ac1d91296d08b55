// Trimming by the Unicode White_Space property (what Rust's str::trim and char::is_whitespace
// use): U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F and U+3000. U+200B and U+FEFF are not white space.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quenlow::text {

// True when `c` has the White_Space property.
bool is_white_space(char32_t c);

// `text` without leading and trailing white space. An ill-formed byte stops the trim.
std::string_view trim(std::string_view text);

// `text` without leading and trailing spaces and tabs (HTTP's optional white space).
std::string_view trim_blanks(std::string_view text);

// `text` without leading white space.
std::string_view trim_start(std::string_view text);

// `text` without trailing white space.
std::string_view trim_end(std::string_view text);

// The pieces of `text` between runs of white space, joined by single blanks (so no white space
// at either end). Ill-formed bytes are kept as they are.
std::string collapse_white_space(std::string_view text);

// The pieces of `text` between runs of white space, empty pieces dropped (Rust's
// split_whitespace). An ill-formed byte counts as part of a piece.
std::vector<std::string_view> split_white_space(std::string_view text);

}  // namespace quenlow::text
