#include "services/permission/permission_gate.h"

#include "support/log/logger.h"

namespace quenlow::services::permission {
namespace {

// The program a finding names: its first word. The rest of the line stays out of the log, since
// a command's words may carry a token or a password.
std::string_view program_of(std::string_view words) {
  const auto end = words.find_first_of(" \t\n");
  return words.substr(0, end);
}

PermissionDecision decide_command(std::string_view command,
                                  const command_safety::CommandPlace& place) {
  const auto finding = command_safety::judge(command, place);
  if (!finding) return PermissionDecision::kAllow;
  log::logger("quenlow::services::permission")
      ->debug("command asks: {} ({})", command_safety::to_string(finding->kind),
              program_of(finding->words));
  return PermissionDecision::kAsk;
}

}  // namespace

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
  return decide_command(command, place);
}

}  // namespace quenlow::services::permission
