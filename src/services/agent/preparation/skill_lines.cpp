/*
 * Turns skills into the catalogue lines of the prompt. Workspace skills are read from disk here,
 * each SKILL.md giving its description through its front matter or its first useful line, while
 * installed skills arrive as summaries and are only filtered by state and mode. Both paths meet in
 * skill_line, which shortens the description, so one length limit holds for the whole catalogue.
 */
#include "services/agent/preparation/skill_lines.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "services/context/regular_file.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::agent {
namespace {

namespace fs = std::filesystem;

std::string skill_line(std::string_view name, std::string_view description) {
  return fmt::format("- {}: {}", name, truncate_chars(description));
}

// The first line that is neither blank nor "---", its leading "#" marks removed.
std::optional<std::string> first_description_line(std::string_view text) {
  // Takes one line per pass and cuts it off the rest, so the loop ends with the text. For
  // "---\n\n## Build tool\r\n" the first two lines are skipped and the third gives "Build tool". A
  // line of "#" marks alone gives an empty description, not none.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = text::trim(line);
    if (line.empty() || line == "---") continue;
    while (!line.empty() && line.front() == '#') line.remove_prefix(1);
    return std::string(text::trim(line));
  }
  return std::nullopt;
}

}  // namespace

std::string truncate_chars(std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  // Counted in characters after trimming, not in bytes: 200 characters pass unchanged, 201 become
  // the first 200 and the ellipsis.
  if (text::char_count(trimmed) <= kSkillDescriptionChars) return std::string(trimmed);
  return fmt::format("{}…", text::take_chars(trimmed, kSkillDescriptionChars));
}

std::optional<std::string> workspace_skill_description(const SkillSource& source,
                                                       std::string_view skill_md) {
  if (std::optional<std::string> described = source.front_matter_description(skill_md)) {
    return described;
  }
  return first_description_line(skill_md);
}

std::vector<std::string> workspace_skill_lines(const SkillSource& source,
                                               const fs::path& workspace_dir) {
  std::vector<std::string> lines;
  if (workspace_dir.empty()) return lines;
  // With an error_code a missing or unreadable skills folder yields no lines instead of an
  // exception.
  std::error_code error;
  fs::directory_iterator entries(workspace_dir / ".work" / "skills", error);
  if (error) return lines;
  for (const fs::directory_iterator end; entries != end;) {
    const fs::path folder = entries->path();
    if (const std::optional<std::string> text = context::read_regular_text(folder / "SKILL.md")) {
      if (const std::optional<std::string> description =
              workspace_skill_description(source, *text)) {
        lines.push_back(skill_line(text::to_utf8_lossy(folder.filename().native()), *description));
      }
    }
    // A listing that breaks off midway keeps the lines gathered so far.
    entries.increment(error);
    if (error) break;
  }
  return lines;
}

std::vector<std::string> installed_skill_lines(const std::vector<SkillSummary>& skills,
                                               std::string_view workspace_mode) {
  std::vector<std::string> lines;
  for (const SkillSummary& skill : skills) {
    if (!skill.enabled) continue;
    // An absent mode list admits the skill everywhere, but a present and empty one admits it
    // nowhere unless it is public. A non-public skill with modes {"code"} is left out of a "quest"
    // run.
    const bool listed =
        skill.visibility == "public" || !skill.modes ||
        std::find(skill.modes->begin(), skill.modes->end(), workspace_mode) != skill.modes->end();
    if (listed) lines.push_back(skill_line(skill.id, skill.description));
  }
  return lines;
}

}  // namespace quenlow::services::agent
