#include "commands/skills.h"

#include <vector>

#include "core/command.h"
#include "records/skills.h"

namespace quenlow::commands::skills {

constexpr core::CommandSpec kCommands[] = {
    core::planned<std::vector<records::SkillInfo>(core::App&)>("list_skills", core::kAsync),
    core::planned<void(core::App&, const ToggleSkillArgs&)>("toggle_skill", core::kAsync),
    core::planned<void(const InstallSkillArgs&)>("install_skill", core::kAsync),
};

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::skills
