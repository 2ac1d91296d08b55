// The skill folders read directly: the least the skill lines need until the skills service
// provides its own loader.
#include <map>
#include <system_error>

#include "records/skills.h"
#include "services/agent/preparation/skill_source.h"
#include "services/context/regular_file.h"
#include "support/json/io.h"
#include "support/log/logger.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::agent {
namespace {

namespace fs = std::filesystem;

using FrontMatter = std::map<std::string, std::string, std::less<>>;

// The key: value lines between a first line "---" and the next line "---" (or the end).
FrontMatter parse_front_matter(std::string_view text) {
  // Stays empty when the text does not open with "---", so callers see a file without front matter
  // as one with no keys.
  FrontMatter map;
  bool first = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    // Trimming comes before the delimiter tests, so an indented "---" also opens or closes the
    // block.
    line = text::trim(line);
    if (first) {
      if (line != "---") return map;
      first = false;
      continue;
    }
    if (line == "---") break;
    // Only the first colon splits: "time: 10:30" gives the key "time" and the value "10:30". Lines
    // without a colon, such as list items, are skipped.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = text::trim(line.substr(0, colon));
    // Trimmed before the quotes are peeled off, so spaces inside the quotes survive.
    std::string_view value = text::trim(line.substr(colon + 1));
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    if (key.empty()) continue;
    // A repeated key keeps its last value.
    map.insert_or_assign(std::string(key), std::string(value));
  }
  return map;
}

std::optional<std::string> description_of(const FrontMatter& map) {
  // The Chinese description wins whenever its key is present. If its value is empty the result is
  // none, and "description" is not consulted.
  auto found = map.find("description_zh");
  if (found == map.end()) found = map.find("description");
  if (found == map.end() || found->second.empty()) return std::nullopt;
  return found->second;
}

// Unlike description_of, this returns a key with an empty value as an empty text, not as none.
std::optional<std::string> value_of(const FrontMatter& map, std::string_view key) {
  const auto found = map.find(key);
  if (found == map.end()) return std::nullopt;
  return found->second;
}

bool entry_exists(const fs::path& path) {
  std::error_code error;
  // The error_code overload does not throw for file system errors; a path that cannot be checked
  // counts as absent.
  return fs::exists(path, error);
}

// The summary of one skill folder; none when it is no skill.
std::optional<SkillSummary> read_skill(const fs::path& folder) {
  SkillSummary skill;
  const fs::path manifest_path = folder / "manifest.json";
  // A manifest takes precedence over SKILL.md. Once it exists, failing to read or parse it drops
  // the skill; there is no second try with SKILL.md.
  if (entry_exists(manifest_path)) {
    const std::optional<std::string> text = context::read_regular_text(manifest_path);
    if (!text) {
      log::logger("quenlow::services::skills")
          ->warn("Failed to read manifest.json {}: not a readable UTF-8 file",
                 manifest_path.native());
      return std::nullopt;
    }
    try {
      records::SkillManifest manifest = records::SkillManifest::deserialize(*text);
      skill.id = std::move(manifest.id);
      skill.description = std::move(manifest.description);
      skill.visibility = std::move(manifest.visibility);
      skill.modes = std::move(manifest.modes);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  } else if (entry_exists(folder / "SKILL.md")) {
    // An unreadable SKILL.md is treated as empty text, so the folder still makes a skill, with its
    // own name as id and the default description.
    const FrontMatter map =
        parse_front_matter(context::read_regular_text(folder / "SKILL.md").value_or(""));
    skill.id = text::to_utf8_lossy(folder.filename().native());
    skill.description = description_of(map).value_or("从 SKILL.md 加载的技能");
    skill.visibility = value_of(map, "visibility");
    if (const std::optional<std::string> modes = value_of(map, "modes")) {
      try {
        skill.modes = json::read<std::vector<std::string>>("[" + *modes + "]");
      } catch (const std::exception&) {
        // Not an array of texts: no modes.
      }
    }
  } else {
    return std::nullopt;
  }
  // Applies to both kinds of skill. Only the presence of the ".disabled" entry matters, not its
  // content, and a disabled skill is still returned with enabled false.
  skill.enabled = !entry_exists(folder / ".disabled");
  return skill;
}

class FolderSkillSource final : public SkillSource {
 public:
  std::vector<SkillSummary> installed_skills(const fs::path& data_dir) const override {
    const fs::path root = data_dir / "skills";
    std::error_code error;
    if (!entry_exists(root)) {
      // Creates the folder on first use so that there is a place to put skills; a failure is
      // ignored because the list is empty either way.
      fs::create_directories(root, error);
      return {};
    }
    fs::directory_iterator entries(root, error);
    if (error) {
      log::logger("quenlow::services::skills")
          ->warn("Failed to read skills dir {}: {}", root.native(), error.message());
      return {};
    }
    std::vector<SkillSummary> skills;
    // Skills come in directory order, which the standard leaves unspecified; a caller that needs a
    // stable order must sort them.
    for (const fs::directory_iterator end; entries != end;) {
      std::error_code type_error;
      // Follows symbolic links, so a link to a skill folder counts. An entry whose type cannot be
      // read is passed over without ending the scan.
      if (entries->is_directory(type_error)) {
        if (std::optional<SkillSummary> skill = read_skill(entries->path())) {
          skills.push_back(std::move(*skill));
        }
      }
      entries.increment(error);
      // A failed step ends the scan but keeps the skills found so far.
      if (error) break;
    }
    return skills;
  }

  std::optional<std::string> front_matter_description(std::string_view skill_md) const override {
    // Uses the same parsing as installed skills but on text the caller already holds, so no file
    // is touched.
    return description_of(parse_front_matter(skill_md));
  }
};

}  // namespace

std::shared_ptr<const SkillSource> folder_skill_source() {
  return std::make_shared<const FolderSkillSource>();
}

}  // namespace quenlow::services::agent
