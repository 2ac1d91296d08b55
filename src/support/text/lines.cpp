/*
 * Cuts a text at its line feeds by shrinking a view from the front, without copying characters.
 */
#include "support/text/lines.h"

namespace quenlow::text {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    // A last line without a line feed keeps its trailing "\r".
    if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  return lines;
}

}  // namespace quenlow::text
