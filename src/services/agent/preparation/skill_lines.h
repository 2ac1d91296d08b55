// The skill catalogue lines of the base prompt: "- {name}: {description}" for the workspace's
// own skills (.work/skills) and then the installed skills the run's workspace mode lists.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/agent/preparation/skill_source.h"

namespace quenlow::services::agent {

// Characters of a description that reach the prompt.
inline constexpr std::size_t kSkillDescriptionChars = 200;

// `text` trimmed; past kSkillDescriptionChars characters, its first ones followed by "…".
std::string truncate_chars(std::string_view text);

// The description of a workspace skill's SKILL.md: the front matter's, else the first line
// that is neither blank nor "---", without its leading "#" marks; none when there is no such
// line.
std::optional<std::string> workspace_skill_description(const SkillSource& source,
                                                       std::string_view skill_md);

// The lines of the folders in `workspace_dir`/.work/skills with a readable SKILL.md, in listing
// order; none for an empty workspace. Blocking I/O; never fails.
std::vector<std::string> workspace_skill_lines(const SkillSource& source,
                                               const std::filesystem::path& workspace_dir);

// The lines of the enabled installed skills that `workspace_mode` lists: visibility "public",
// or no modes, or modes holding the mode.
std::vector<std::string> installed_skill_lines(const std::vector<SkillSummary>& skills,
                                               std::string_view workspace_mode);

}  // namespace quenlow::services::agent
