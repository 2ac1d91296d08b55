#include "commands/agent.h"

#include <string>

#include "app/command/command.h"
#include "db/pool.h"

namespace quenlow::commands::agent {

constexpr app::CommandSpec kCommands[] = {
    app::planned<void(app::App&, db::Pool&, const ApproveToolArgs&)>("approve_tool", app::kAsync),
    app::planned<void(app::App&, db::Pool&, const DenyToolArgs&)>("deny_tool", app::kAsync),
    app::planned<void(app::App&, const SetPermissionModeArgs&)>("set_permission_mode", app::kAsync),
    app::planned<void(app::App&, const SetAgentModelArgs&)>("set_agent_model", app::kAsync),
    app::planned<void(app::App&, const InterruptAgentArgs&)>("interrupt_agent", app::kAsync),
    app::planned<std::string(app::App&, db::Pool&, const RunAgentStreamArgs&)>("run_agent_stream",
                                                                               app::kAsync),
    app::planned<void(app::App&, db::Pool&, const SendMessageArgs&)>("send_message", app::kAsync),
};

std::span<const app::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::agent
