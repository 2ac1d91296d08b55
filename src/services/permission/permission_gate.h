// The order in which the permission gate applies the rules to one tool call.
#pragma once

#include <functional>
#include <string_view>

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
//   2. a tool that the mode blocks (Plan, DontAsk) is refused, whatever the chat stored: an
//      always-allow answer never lets a call run in a mode that forbids it;
//   3. a stored always-allow answer runs (`has_always_allow` is called at most once, here);
//   4. a tool that the mode auto-allows runs;
//   5. any tool but Bash runs;
//   6. Bash runs unless its "command" is dangerous, which asks.
// Pure apart from `has_always_allow`; any thread.
PermissionDecision decide_tool_permission(PermissionMode mode, std::string_view tool_name,
                                          const json::Value& arguments,
                                          const std::function<bool()>& has_always_allow);

}  // namespace quenlow::services::permission
