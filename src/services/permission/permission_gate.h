// The order in which the permission gate applies the rules to one tool call.
#pragma once

#include <functional>
#include <string_view>

#include "services/command_safety/dangerous_command.h"
#include "services/permission/permission_mode.h"

namespace quenlow::services::permission {

enum class PermissionDecision {
  kAllow,
  kRefuse,
  kAsk,  // only a dangerous Bash command in Default and AcceptEdits
};

// Decides a call of `tool_name` under `mode`; `command` is the command the call names (Bash's,
// empty when it has none):
//   1. an MCP tool ("mcp__…") that the mode does not block runs at once;
//   2. a stored always-allow answer for the chat and tool runs (`has_always_allow` is called at
//      most once, here), in every mode: so DontAsk runs exactly what the user allowed for the
//      chat and Plan runs an always-allowed tool;
//   3. a tool that the mode auto-allows runs;
//   4. a tool that the mode blocks (Plan, DontAsk) is refused;
//   5. any tool but Bash runs;
//   6. Bash runs unless `command` is dangerous where it runs (`place`: the run's folder, and the
//      call's own when it names one), which asks.
// Pure apart from `has_always_allow`; any thread.
PermissionDecision decide_tool_permission(PermissionMode mode, std::string_view tool_name,
                                          std::string_view command,
                                          const std::function<bool()>& has_always_allow,
                                          const command_safety::CommandPlace& place = {});

}  // namespace quenlow::services::permission
