#include "commands/skills.h"

#include <vector>

#include "app/command/command.h"
#include "records/skills.h"

namespace quenlow::commands::skills {

constexpr app::CommandSpec kCommands[] = {
    app::planned<std::vector<records::SkillInfo>(app::App&)>("list_skills", app::kAsync),
    app::planned<void(app::App&, const ToggleSkillArgs&)>("toggle_skill", app::kAsync),
    app::planned<void(const InstallSkillArgs&)>("install_skill", app::kAsync),
};

std::span<const app::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::skills
