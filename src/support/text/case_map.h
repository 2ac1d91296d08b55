// Lower-casing: full Unicode (like Rust's str::to_lowercase) and ASCII only.
#pragma once

#include <string>
#include <string_view>

namespace quenlow::text {

// Full, locale-independent Unicode lower-casing, multi-character mappings included ("İ" gives
// "i̇") and a capital sigma at the end of a word giving "ς". Ill-formed bytes become U+FFFD.
std::string to_lower(std::string_view text);

// `text` with only A-Z mapped to a-z; every other byte unchanged.
std::string to_ascii_lower(std::string_view text);

// `c` mapped to a-z when it is one of A-Z, else unchanged.
constexpr char to_ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when `a` and `b` are equal after mapping A-Z to a-z.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

}  // namespace quenlow::text
