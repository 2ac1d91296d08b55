#include "commands/agent.h"

#include <string>

#include "core/command.h"
#include "db/pool.h"

namespace quenlow::commands::agent {

constexpr core::CommandSpec kCommands[] = {
    core::planned<void(core::App&, db::Pool&, const ApproveToolArgs&)>("approve_tool",
                                                                       core::kAsync),
    core::planned<void(core::App&, db::Pool&, const DenyToolArgs&)>("deny_tool", core::kAsync),
    core::planned<void(core::App&, const SetPermissionModeArgs&)>("set_permission_mode",
                                                                  core::kAsync),
    core::planned<void(core::App&, const SetAgentModelArgs&)>("set_agent_model", core::kAsync),
    core::planned<void(core::App&, const InterruptAgentArgs&)>("interrupt_agent", core::kAsync),
    core::planned<std::string(core::App&, db::Pool&, const RunAgentStreamArgs&)>("run_agent_stream",
                                                                                 core::kAsync),
    core::planned<void(core::App&, db::Pool&, const SendMessageArgs&)>("send_message",
                                                                       core::kAsync),
};

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::agent
