// The order in which the permission gate applies the rules to one tool call.
#pragma once

#include <functional>
#include <string_view>

#include "services/permission/dangerous_command.h"
#include "services/permission/permission_mode.h"
#include "support/json/value.h"

namespace quenlow::services::permission {

enum class PermissionDecision {
  kAllow,
  kRefuse,
  kAsk,  // only a dangerous Bash command in Default and AcceptEdits
};

// Decides a call of `tool_name` with its parsed `arguments` under `mode`:
//   1. an MCP tool ("mcp__…") that the mode does not block runs at once;
//   2. a stored always-allow answer for the chat and tool runs (`has_always_allow` is called at
//      most once, here), in every mode: so DontAsk runs exactly what the user allowed for the
//      chat and Plan runs an always-allowed tool;
//   3. a tool that the mode auto-allows runs;
//   4. a tool that the mode blocks (Plan, DontAsk) is refused;
//   5. any tool but Bash runs;
//   6. Bash runs unless its "command" is dangerous where it runs (`place`, with the call's own
//      "cwd" when it gives one), which asks.
// Pure apart from `has_always_allow`; any thread.
PermissionDecision decide_tool_permission(PermissionMode mode, std::string_view tool_name,
                                          const json::Value& arguments,
                                          const std::function<bool()>& has_always_allow,
                                          const CommandPlace& place = {});

}  // namespace quenlow::services::permission
