/*
 * Turns a text into owned lines, edits them by the model's actions and joins them again. Matching
 * is by plain, case-sensitive substring, and the edits work in place, so the order of the actions
 * matters. The returned count tells the caller whether anything was changed.
 */
#include "services/reflection/memory_lines.h"

#include <algorithm>

#include "support/text/lines.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::reflection {
namespace {

constexpr std::size_t kUpdateKeyChars = 6;

bool contains(std::string_view line, std::string_view part) {
  return line.find(part) != std::string_view::npos;
}

std::string fact_line(std::string_view content) {
  return "- " + std::string(content);
}

}  // namespace

std::vector<std::string> split_lines(std::string_view text) {
  // These views point into `text`; the copies returned below can outlive it.
  const std::vector<std::string_view> lines = text::split_lines(text);
  return {lines.begin(), lines.end()};
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text.push_back('\n');
    text += lines[i];
  }
  return text;
}

int apply_reflection_actions(std::vector<std::string>& lines,
                             const std::vector<records::ReflectionAction>& actions,
                             bool honour_updates) {
  int changes = 0;
  for (const records::ReflectionAction& action : actions) {
    const std::string_view content = text::trim(action.content);
    if (content.empty()) continue;
    if (action.action == "remove") {
      // The content may match anywhere in a line: "tea" also deletes "- likes steak".
      const auto removed = std::erase_if(
          lines, [content](const std::string& line) { return contains(line, content); });
      if (removed > 0) ++changes;
    } else if (action.action == "update" && honour_updates) {
      // With "Name: Ann" the key is "Name: ", so the line "- Name: Bob" becomes "- Name: Ann".
      // Content shorter than the key length is its own key.
      const std::string_view key = text::take_chars(content, kUpdateKeyChars);
      const auto found = std::find_if(lines.begin(), lines.end(), [key](const std::string& line) {
        return !line.empty() && contains(line, key);
      });
      if (found != lines.end()) {
        *found = fact_line(content);
      } else {
        lines.push_back(fact_line(content));
      }
      // Counted even when the replaced line already had the same text.
      ++changes;
    } else if (std::none_of(lines.begin(), lines.end(), [content](const std::string& line) {
                 return contains(line, content);
               })) {
      // An "update" with `honour_updates` off also ends here, as does an unknown action word.
      lines.push_back(fact_line(content));
      ++changes;
    }
  }
  return changes;
}

}  // namespace quenlow::services::reflection
