// What the run's skill lines need of the skills service: the installed skills and the
// description a SKILL.md's front matter gives. An interface, so the skills service can stand in
// for the folder reader here without changing the run.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlow::services::agent {

// One installed skill as the skill lines read it.
struct SkillSummary {
  std::string id;
  std::string description;
  bool enabled = true;                            // no ".disabled" in its folder
  std::optional<std::string> visibility;          // "public" lists it in every mode
  std::optional<std::vector<std::string>> modes;  // the workspace modes that list it
};

class SkillSource {
 public:
  virtual ~SkillSource() = default;

  // The skills of the folder "skills" in `data_dir`, in listing order; empty when there are
  // none or the folder cannot be read. Never fails; blocking I/O; any thread.
  virtual std::vector<SkillSummary> installed_skills(
      const std::filesystem::path& data_dir) const = 0;
  // The front matter's "description_zh", else its "description", when not empty; none
  // otherwise. Pure.
  virtual std::optional<std::string> front_matter_description(std::string_view skill_md) const = 0;
};

// Reads the skill folders as they lie: manifest.json (a SkillManifest) when present, else the
// front matter of SKILL.md; an absent skills folder is created.
std::shared_ptr<const SkillSource> folder_skill_source();

}  // namespace quenlow::services::agent
