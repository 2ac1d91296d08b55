#include "services/permission/permission_gate.h"

#include <nlohmann/json.hpp>
#include <string>

namespace quenlow::services::permission {
namespace {

std::string_view string_member(const json::Value& arguments, const char* key) {
  if (!arguments.is_object()) return {};
  const auto it = arguments.find(key);
  if (it == arguments.end() || !it->is_string()) return {};
  return it->get_ref<const std::string&>();
}

}  // namespace

PermissionDecision decide_tool_permission(PermissionMode mode, std::string_view tool_name,
                                          const json::Value& arguments,
                                          const std::function<bool()>& has_always_allow,
                                          const CommandPlace& place) {
  if (tool_name.starts_with("mcp__") && !is_blocked_by_mode(mode, tool_name)) {
    return PermissionDecision::kAllow;
  }
  if (has_always_allow && has_always_allow()) return PermissionDecision::kAllow;
  if (is_auto_allowed(mode, tool_name)) return PermissionDecision::kAllow;
  if (is_blocked_by_mode(mode, tool_name)) return PermissionDecision::kRefuse;
  if (tool_name != "Bash") return PermissionDecision::kAllow;
  CommandPlace where = place;
  if (const std::string_view cwd = string_member(arguments, "cwd"); !cwd.empty()) {
    where.cwd = std::string(cwd);
  }
  if (!is_dangerous_command(string_member(arguments, "command"), where)) {
    return PermissionDecision::kAllow;
  }
  return PermissionDecision::kAsk;
}

}  // namespace quenlow::services::permission
