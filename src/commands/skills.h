// The skill commands.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/command_spec.h"
#include "records/skills.h"
#include "support/json/record.h"

namespace quenlow::core {
class App;
}

namespace quenlow::commands::skills {

struct ToggleSkillArgs {
  std::string id;
  bool enabled = false;

  static constexpr auto json_record() {
    return json::record("ToggleSkillArgs", json::field("id", &ToggleSkillArgs::id),
                        json::field("enabled", &ToggleSkillArgs::enabled));
  }
};

struct InstallSkillArgs {
  std::string url;

  static constexpr auto json_record() {
    return json::record("InstallSkillArgs", json::field("url", &InstallSkillArgs::url));
  }
};

// What a skill command fails with; what() is the text the call is rejected with.
class SkillCommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Seeds the built-in skills, then answers every installed skill in folder-listing order.
std::vector<records::SkillInfo> list_skills(core::App& app);
// Enabling deletes the skill's ".disabled" (failures ignored); disabling writes it with "1",
// failing with "技能不存在" when the skill folder does not exist. An id that is not one plain
// folder name (empty, ".", "..", a slash, backslash, colon or control character) names no skill.
void toggle_skill(core::App& app, const ToggleSkillArgs& args);
// Online installation is not offered: WARN "install_skill not implemented, url={}", then
// "在线安装暂未开放".
void install_skill(const InstallSkillArgs& args);

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::skills
