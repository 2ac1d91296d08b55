#include "services/permission/permission_gate.h"

namespace quenlow::services::permission {

PermissionDecision decide_tool_permission(PermissionMode mode, std::string_view tool_name,
                                          std::string_view command,
                                          const std::function<bool()>& has_always_allow,
                                          const command_safety::CommandPlace& place) {
  if (tool_name.starts_with("mcp__") && !is_blocked_by_mode(mode, tool_name)) {
    return PermissionDecision::kAllow;
  }
  if (has_always_allow && has_always_allow()) return PermissionDecision::kAllow;
  if (is_auto_allowed(mode, tool_name)) return PermissionDecision::kAllow;
  if (is_blocked_by_mode(mode, tool_name)) return PermissionDecision::kRefuse;
  if (tool_name != "Bash") return PermissionDecision::kAllow;
  if (!command_safety::is_dangerous_command(command, place)) return PermissionDecision::kAllow;
  return PermissionDecision::kAsk;
}

}  // namespace quenlow::services::permission
