// The skill commands.
#pragma once

#include <span>
#include <string>

#include "core/command_spec.h"
#include "support/json/record.h"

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

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::skills
