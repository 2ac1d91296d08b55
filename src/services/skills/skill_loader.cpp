/*
 * Scans the skills folder and turns each usable sub-folder into an InstalledSkill. load_skills
 * drives the scan: it parses manifest.json when there is one, and otherwise has
 * manifest_from_skill_md build a manifest from the front matter and defaults. Both paths read
 * through read_utf8_file, which reports failure in its result instead of throwing. A problem in
 * one folder costs at most that skill, and the scan goes on with the next.
 */
#include "services/skills/skill_loader.h"

#include <sys/stat.h>

#include <system_error>
#include <utility>

#include "services/skills/front_matter.h"
#include "support/file/error_text.h"
#include "support/file/read_file.h"
#include "support/json/error.h"
#include "support/json/io.h"
#include "support/log/logger.h"
#include "support/text/utf8.h"

namespace quenlow::services::skills {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "quenlow::services::skills";
constexpr std::string_view kDefaultDescription = "从 SKILL.md 加载的技能";
constexpr std::string_view kDefaultVersion = "1.0.0";

// Any kind of entry, links followed.
bool entry_exists(const fs::path& path) {
  // A link whose target is gone makes stat fail and so counts as absent, as does a path that
  // cannot be reached.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

records::SkillManifest manifest_from_skill_md(const fs::path& folder) {
  // An unreadable or non-UTF-8 SKILL.md is treated as empty text, so the skill still loads, with
  // its folder's name and the defaults, and no warning is logged here.
  TextRead read = read_utf8_file(folder / "SKILL.md");
  FrontMatter front_matter = parse_front_matter(read.ok ? read.text : std::string());
  records::SkillManifest manifest;
  // A folder name need not be valid UTF-8, while the id has to be text, hence the lossy
  // conversion.
  manifest.id = text::to_utf8_lossy(folder.filename().native());
  auto name = front_matter.find("name");
  // An empty name falls back to the id. The version below differs: its default applies only when
  // the key is absent, so an empty version stays empty.
  manifest.name = name != front_matter.end() && !name->second.empty() ? name->second : manifest.id;
  manifest.description =
      front_matter_description(front_matter).value_or(std::string(kDefaultDescription));
  auto version = front_matter.find("version");
  manifest.version = version != front_matter.end() ? version->second : std::string(kDefaultVersion);
  if (auto visibility = front_matter.find("visibility"); visibility != front_matter.end()) {
    manifest.visibility = visibility->second;
  }
  if (auto modes = front_matter.find("modes"); modes != front_matter.end()) {
    try {
      manifest.modes = json::read<std::vector<std::string>>("[" + modes->second + "]");
    } catch (const json::Error&) {
      // Not a list of texts: no modes.
    }
  }
  return manifest;
}

}  // namespace

TextRead read_utf8_file(const fs::path& path) {
  file::FileRead read = file::read_file(path);
  // On failure `text` carries the error's description, so callers must look at `ok` before using
  // it as content.
  if (!read) return {false, file::os_error_text(read.error)};
  if (!text::is_valid_utf8(read.bytes)) return {false, "stream did not contain valid UTF-8"};
  return {true, std::move(read.bytes)};
}

std::vector<InstalledSkill> load_skills(const fs::path& data_dir) {
  auto log = log::logger(kLogTarget);
  const fs::path skills_dir = data_dir / "skills";
  std::vector<InstalledSkill> skills;
  if (!entry_exists(skills_dir)) {
    std::error_code ignored;
    // The outcome is ignored because the answer is the same either way: a folder that was absent
    // holds no skills.
    fs::create_directories(skills_dir, ignored);
    return skills;
  }
  std::error_code error;
  fs::directory_iterator entries(skills_dir, error);
  if (error) {
    log->warn("Failed to read skills dir {}: {}", skills_dir.string(),
              file::os_error_text(error.value()));
    return skills;
  }
  // increment(error) reports a failure through the code, where ++ would throw out of the scan.
  for (auto entry = entries; entry != fs::directory_iterator(); entry.increment(error)) {
    if (error) break;  // the skills found so far
    const fs::path folder = entry->path();
    // Kept apart from `error`, which belongs to the iteration, so a folder that cannot be examined
    // is skipped without ending the loop.
    std::error_code kind_error;
    if (!fs::is_directory(folder, kind_error)) continue;
    InstalledSkill skill;
    const fs::path manifest_file = folder / "manifest.json";
    if (entry_exists(manifest_file)) {
      TextRead read = read_utf8_file(manifest_file);
      if (!read.ok) {
        log->warn("Failed to read manifest.json {}: {}", manifest_file.string(), read.text);
        // Skips the folder even if it also holds a SKILL.md; a broken manifest.json does not fall
        // back to it.
        continue;
      }
      try {
        skill.manifest = records::SkillManifest::deserialize(read.text);
      } catch (const json::Error& invalid) {
        log->warn("Failed to read manifest.json {}: {}", manifest_file.string(), invalid.what());
        continue;
      }
    } else if (entry_exists(folder / "SKILL.md")) {
      skill.manifest = manifest_from_skill_md(folder);
    } else {
      continue;
    }
    // Read afresh on each load and only by existence, so the entry's content does not matter and
    // it may even be a folder.
    skill.enabled = !entry_exists(folder / ".disabled");
    skills.push_back(std::move(skill));
  }
  return skills;
}

records::SkillInfo skill_info(const InstalledSkill& skill) {
  return records::SkillInfo::from_manifest(skill.manifest, skill.enabled);
}

}  // namespace quenlow::services::skills
