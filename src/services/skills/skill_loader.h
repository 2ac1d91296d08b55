// The skills folder ("skills" in the application data folder): one sub-folder per skill, read
// into the installed skills the skill list and the agent's system prompt show.
#pragma once

#include <filesystem>
#include <vector>

#include "records/skills.h"

namespace quenlow::services::skills {

struct InstalledSkill {
  records::SkillManifest manifest;  // from manifest.json, or built from SKILL.md's front matter
  bool enabled = true;              // false while the folder holds an entry ".disabled"
};

// Every skill folder in listing order: a folder with manifest.json is described by it alone
// (unreadable or not a valid manifest: WARN "Failed to read manifest.json {}: {}" with the
// reader's report, and skipped); else one with SKILL.md by its front matter, with the folder's
// name as id and the defaults "从 SKILL.md 加载的技能" and "1.0.0"; else it is no skill. An
// absent skills folder is created and gives []; one that cannot be listed gives [] and WARN
// "Failed to read skills dir {}: {}". Never throws. Any thread (blocks on the file system).
std::vector<InstalledSkill> load_skills(const std::filesystem::path& data_dir);

// The skill list's entry of a loaded skill.
records::SkillInfo skill_info(const InstalledSkill& skill);

// A file's whole text, when it is a readable file of valid UTF-8; else the error's text ("Is a
// directory (os error 21)", "stream did not contain valid UTF-8").
struct TextRead {
  bool ok = false;
  std::string text;  // the text, or the error's description
};
TextRead read_utf8_file(const std::filesystem::path& file);

}  // namespace quenlow::services::skills
