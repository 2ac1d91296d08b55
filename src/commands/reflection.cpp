#include "commands/reflection.h"

#include <vector>

#include "app/command/command.h"
#include "db/pool.h"
#include "records/reflection.h"

namespace quenlow::commands::reflection {

constexpr app::CommandSpec kCommands[] = {
    app::planned<void(app::App&, db::Pool&, const AgentWorkspaceArgs&)>("force_reflect",
                                                                        app::kSync),
    app::planned<std::vector<records::ReflectionLogEntry>(app::App&, const AgentWorkspaceArgs&)>(
        "list_reflections", app::kAsync),
};

std::span<const app::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::reflection
