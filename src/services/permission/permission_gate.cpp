#include "services/permission/permission_gate.h"

#include <nlohmann/json.hpp>
#include <string>

#include "services/permission/dangerous_command.h"

namespace quenlow::services::permission {
namespace {

std::string_view command_argument(const json::Value& arguments) {
  if (!arguments.is_object()) return {};
  const auto it = arguments.find("command");
  if (it == arguments.end() || !it->is_string()) return {};
  return it->get_ref<const std::string&>();
}

}  // namespace

PermissionDecision decide_tool_permission(PermissionMode mode, std::string_view tool_name,
                                          const json::Value& arguments,
                                          const std::function<bool()>& has_always_allow) {
  if (tool_name.starts_with("mcp__") && !is_blocked_by_mode(mode, tool_name)) {
    return PermissionDecision::kAllow;
  }
  if (has_always_allow && has_always_allow()) return PermissionDecision::kAllow;
  if (is_auto_allowed(mode, tool_name)) return PermissionDecision::kAllow;
  if (is_blocked_by_mode(mode, tool_name)) return PermissionDecision::kRefuse;
  if (tool_name != "Bash") return PermissionDecision::kAllow;
  if (!is_dangerous_command(command_argument(arguments))) return PermissionDecision::kAllow;
  return PermissionDecision::kAsk;
}

}  // namespace quenlow::services::permission
