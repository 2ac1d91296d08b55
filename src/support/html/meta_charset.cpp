/*
 * Walks the start of a page byte by byte, without building a tree, and returns the encoding of the
 * first meta element that yields one. meta_charset keeps one position and steps over comments,
 * tags and declarations, so a meta inside a comment or a quoted attribute value is not taken for a
 * real one. next_attribute moves that position by reference and returns names and values in ASCII
 * lower case, which the comparisons in meta_element and charset_in_content rely on.
 */
#include "support/html/meta_charset.h"

#include <vector>

#include "support/text/case_map.h"
#include "support/text/charset.h"

namespace quenlow::html {
namespace {

constexpr std::size_t kPrescanBytes = 1024;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool starts_with_ci(std::string_view text, std::size_t pos, std::string_view lower_part) {
  if (pos + lower_part.size() > text.size()) return false;
  for (std::size_t i = 0; i < lower_part.size(); ++i) {
    if (text::to_ascii_lower(text[pos + i]) != lower_part[i]) return false;
  }
  return true;
}

struct Attribute {
  std::string name;
  std::string value;
};

// The "get an attribute" step: reads one attribute at `pos`, none at ">" or the end.
std::optional<Attribute> next_attribute(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && (is_blank(text[pos]) || text[pos] == '/')) ++pos;
  if (pos >= text.size() || text[pos] == '>') return std::nullopt;
  Attribute out;
  while (pos < text.size()) {
    const char c = text[pos];
    // "=" ends the name only once the name has a character, so in "=a=b" the name is "=a" and the
    // value "b".
    if (c == '=' && !out.name.empty()) break;
    if (is_blank(c)) {
      while (pos < text.size() && is_blank(text[pos])) ++pos;
      // Blanks may stand between a name and its "=". Anything else here starts the next attribute,
      // so `pos` stays on it: "a b=c" gives "a" with an empty value, then "b" with "c".
      if (pos >= text.size() || text[pos] != '=') return out;
      break;
    }
    if (c == '/' || c == '>') return out;
    out.name += text::to_ascii_lower(c);
    ++pos;
  }
  if (pos >= text.size()) return out;
  ++pos;  // "="
  while (pos < text.size() && is_blank(text[pos])) ++pos;
  if (pos >= text.size()) return out;
  const char first = text[pos];
  if (first == '"' || first == '\'') {
    ++pos;
    while (pos < text.size() && text[pos] != first) out.value += text::to_ascii_lower(text[pos++]);
    // Steps past the closing quote, or the next call would read it as the start of a name.
    if (pos < text.size()) ++pos;
    return out;
  }
  while (pos < text.size() && !is_blank(text[pos]) && text[pos] != '>') {
    out.value += text::to_ascii_lower(text[pos++]);
  }
  return out;
}

// The charset named in a Content-Type value, as the meta-element extraction reads it.
std::optional<std::string> charset_in_content(std::string_view content) {
  std::size_t pos = 0;
  while (true) {
    const std::size_t found = content.find("charset", pos);
    if (found == std::string_view::npos) return std::nullopt;
    pos = found + 7;
    while (pos < content.size() && is_blank(content[pos])) ++pos;
    // A "charset" without "=" is passed over and the search goes on from there: in "charset;
    // charset=gbk" the first is followed by ";" and the second gives "gbk".
    if (pos >= content.size() || content[pos] != '=') continue;
    ++pos;
    while (pos < content.size() && is_blank(content[pos])) ++pos;
    if (pos >= content.size()) return std::nullopt;
    const char quote = content[pos];
    if (quote == '"' || quote == '\'') {
      const std::size_t end = content.find(quote, pos + 1);
      if (end == std::string_view::npos) return std::nullopt;
      return std::string(content.substr(pos + 1, end - pos - 1));
    }
    std::size_t end = pos;
    while (end < content.size() && !is_blank(content[end]) && content[end] != ';') ++end;
    return std::string(content.substr(pos, end - pos));
  }
}

std::optional<std::string> encoding_of(std::string_view label) {
  const auto name = text::encoding_name_for_label(label);
  if (!name) return std::nullopt;
  // The markup was just read as single ASCII bytes, which UTF-16 text would not allow, so the
  // label can't be meant literally.
  if (*name == "UTF-16BE" || *name == "UTF-16LE") return std::string("UTF-8");
  if (*name == "x-user-defined") return std::string("windows-1252");
  return std::string(*name);
}

// The encoding one <meta> element declares; `pos` is just past "<meta".
std::optional<std::string> meta_element(std::string_view text, std::size_t& pos) {
  std::vector<std::string> seen;
  bool got_pragma = false;
  std::optional<bool> need_pragma;
  bool charset_set = false;            // a charset was named (known or not)
  std::optional<std::string> charset;  // the encoding it names, none when unknown
  while (auto attribute = next_attribute(text, pos)) {
    bool repeated = false;
    for (const auto& name : seen) repeated = repeated || name == attribute->name;
    // Of several attributes with one name, only the first counts.
    if (repeated) continue;
    seen.push_back(attribute->name);
    if (attribute->name == "http-equiv") {
      if (attribute->value == "content-type") got_pragma = true;
    } else if (attribute->name == "content") {
      if (!charset_set) {
        if (auto named = charset_in_content(attribute->value)) {
          charset_set = true;
          charset = encoding_of(*named);
          need_pragma = true;
        }
      }
    } else if (attribute->name == "charset") {
      if (!charset_set) {
        charset_set = true;
        charset = encoding_of(attribute->value);
        need_pragma = false;
      }
    }
  }
  // Decided only after the last attribute, since http-equiv may come after content. A charset
  // taken from content counts only beside http-equiv="content-type".
  if (!need_pragma || (*need_pragma && !got_pragma)) return std::nullopt;
  return charset;
}

}  // namespace

std::optional<std::string> meta_charset(std::string_view bytes) {
  const std::string_view text = bytes.substr(0, kPrescanBytes);
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text.compare(pos, 4, "<!--") == 0) {
      // The search starts at the opening dashes, so "<!-->" is a complete comment: with `pos` 0,
      // "-->" is found at 2 and the scan goes on at 5.
      const std::size_t end = text.find("-->", pos + 2);
      if (end == std::string_view::npos) return std::nullopt;
      pos = end + 3;
    } else if (starts_with_ci(text, pos, "<meta") && pos + 5 < text.size() &&
               (is_blank(text[pos + 5]) || text[pos + 5] == '/')) {
      pos += 5;
      if (auto found = meta_element(text, pos)) return found;
    } else if (text[pos] == '<' && pos + 1 < text.size() &&
               (is_letter(text[pos + 1]) ||
                (text[pos + 1] == '/' && pos + 2 < text.size() && is_letter(text[pos + 2])))) {
      while (pos < text.size() && !is_blank(text[pos]) && text[pos] != '>') ++pos;
      // Reads the attributes only to move `pos`: a ">" inside a quoted value must not end the tag.
      while (next_attribute(text, pos)) {
      }
      ++pos;
    } else if (text[pos] == '<' && pos + 1 < text.size() &&
               (text[pos + 1] == '!' || text[pos + 1] == '/' || text[pos + 1] == '?')) {
      const std::size_t end = text.find('>', pos + 1);
      if (end == std::string_view::npos) return std::nullopt;
      pos = end + 1;
    } else {
      ++pos;
    }
  }
  return std::nullopt;
}

}  // namespace quenlow::html
