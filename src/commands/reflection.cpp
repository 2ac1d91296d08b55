#include "commands/reflection.h"

#include <vector>

#include "core/command.h"
#include "db/pool.h"
#include "records/reflection.h"

namespace quenlow::commands::reflection {

constexpr core::CommandSpec kCommands[] = {
    core::planned<void(core::App&, db::Pool&, const AgentWorkspaceArgs&)>("force_reflect",
                                                                          core::kSync),
    core::planned<std::vector<records::ReflectionLogEntry>(core::App&, const AgentWorkspaceArgs&)>(
        "list_reflections", core::kAsync),
};

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::reflection
