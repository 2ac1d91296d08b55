/*
 * Converts text in two directions: queries into a form that fits a URL, and HTML character
 * references back into characters. Both functions build a new string and leave their input alone.
 * Encoding works byte by byte, whereas decoding makes one full pass over the text per reference,
 * so the order of its table affects the result.
 */
#include "services/search/query_text.h"

#include <array>
#include <utility>

namespace quenlow::services::search {
namespace {

// Compares ASCII ranges directly, so neither the locale nor the sign of `char` matters.
bool is_unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Every `from` in `text` replaced by `to`, left to right, never looking at inserted text again.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  // `from` must not be empty: find would then succeed at the same `pos` forever.
  while (true) {
    const std::size_t found = text.find(from, pos);
    if (found == std::string_view::npos) break;
    out.append(text.substr(pos, found - pos));
    out.append(to);
    pos = found + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

std::string encode_query(std::string_view text) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  // Three bytes per input byte is the worst case, "%XX", so the string never regrows.
  out.reserve(text.size() * 3);
  for (const char c : text) {
    if (is_unreserved(c)) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      // Where `char` is signed, a byte such as 0xE4 is negative and would give a bad index. As
      // unsigned it splits into 14 and 4, giving "%E4".
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

std::string decode_html_entities(std::string_view text) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kReferences = {{
      {"&amp;", "&"},
      {"&lt;", "<"},
      {"&gt;", ">"},
      {"&quot;", "\""},
      {"&apos;", "'"},
      {"&#39;", "'"},
  }};
  std::string out(text);
  for (const auto& [from, to] : kReferences) out = replace_all(out, from, to);
  return out;
}

}  // namespace quenlow::services::search
