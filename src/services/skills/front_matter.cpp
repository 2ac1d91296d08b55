/*
 * Parses the simple "key: value" header of a text into a map and picks a description from it.
 * for_each_line cuts the text into views without copying, and the callback in parse_front_matter
 * holds the state: whether the opening line was seen, and when to stop. Only keys and values that
 * are kept get copied, so the map does not depend on the input's lifetime.
 */
#include "services/skills/front_matter.h"

#include "support/text/trim.h"

namespace quenlow::services::skills {
namespace {

// Calls on_line for each line without its end; false from on_line stops.
template <class OnLine>
void for_each_line(std::string_view text, OnLine on_line) {
  // A line end at the very end of the text starts no further empty line: "a\n" gives just "a".
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (!on_line(line)) return;
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

// The quotes need not be paired, and those inside stay: "\"a\"b" becomes "a\"b". A value made only
// of quotes becomes empty.
std::string_view strip_double_quotes(std::string_view value) {
  while (!value.empty() && value.front() == '"') value.remove_prefix(1);
  while (!value.empty() && value.back() == '"') value.remove_suffix(1);
  return value;
}

}  // namespace

FrontMatter parse_front_matter(std::string_view text) {
  FrontMatter front_matter;
  bool first = true;
  bool open = false;
  for_each_line(text, [&](std::string_view line) {
    std::string_view trimmed = text::trim(line);
    if (first) {
      first = false;
      // Returning false here ends the walk at once, so a text without the opening line gives an
      // empty map.
      open = trimmed == "---";
      return open;
    }
    if (trimmed == "---") return false;
    // Only the first colon separates, so "time: 10:30" gives the key "time" and the value "10:30".
    auto colon = trimmed.find(':');
    if (colon == std::string_view::npos) return true;
    std::string_view key = text::trim(trimmed.substr(0, colon));
    if (key.empty()) return true;
    std::string_view value = strip_double_quotes(text::trim(trimmed.substr(colon + 1)));
    front_matter[std::string(key)] = std::string(value);
    return true;
  });
  return front_matter;
}

std::optional<std::string> front_matter_description(const FrontMatter& front_matter) {
  // The choice goes by presence, not content: an empty "description_zh" gives none even when
  // "description" has text.
  auto found = front_matter.find("description_zh");
  if (found == front_matter.end()) found = front_matter.find("description");
  if (found == front_matter.end() || found->second.empty()) return std::nullopt;
  return found->second;
}

}  // namespace quenlow::services::skills
