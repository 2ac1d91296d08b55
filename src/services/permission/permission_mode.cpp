#include "services/permission/permission_mode.h"

#include <algorithm>
#include <array>
#include <span>

namespace quenlow::services::permission {
namespace {

constexpr std::array<std::string_view, 13> kDefaultTools = {
    "Read",      "Write", "Edit",      "Glob",          "Grep",          "WebSearch",    "WebFetch",
    "TodoWrite", "Task",  "ReadImage", "GenerateImage", "GenerateVideo", "GenerateMusic"};
constexpr std::array<std::string_view, 7> kAcceptEditsTools = {
    "Read", "Write", "Edit", "Glob", "Grep", "TodoWrite", "ReadImage"};
constexpr std::array<std::string_view, 6> kPlanTools = {"Read",      "Glob",     "Grep",
                                                        "WebSearch", "WebFetch", "ReadImage"};
constexpr std::array<std::string_view, 14> kAutoTools = {
    "Read",      "Write",         "Edit",          "Glob",         "Grep",
    "Bash",      "WebSearch",     "WebFetch",      "TodoWrite",    "Task",
    "ReadImage", "GenerateImage", "GenerateVideo", "GenerateMusic"};
// What Plan does not block.
constexpr std::array<std::string_view, 7> kPlanOpenTools = {
    "Read", "Glob", "Grep", "WebFetch", "WebSearch", "TodoWrite", "ReadImage"};

std::span<const std::string_view> tools_of(PermissionMode mode) {
  switch (mode) {
    case PermissionMode::Default:
      return kDefaultTools;
    case PermissionMode::AcceptEdits:
      return kAcceptEditsTools;
    case PermissionMode::Plan:
      return kPlanTools;
    case PermissionMode::Auto:
    case PermissionMode::BypassPermissions:
      return kAutoTools;
    case PermissionMode::DontAsk:
      break;
  }
  return {};
}

bool contains(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::string_view to_string(PermissionMode mode) {
  switch (mode) {
    case PermissionMode::Default:
      return "Default";
    case PermissionMode::AcceptEdits:
      return "AcceptEdits";
    case PermissionMode::Plan:
      return "Plan";
    case PermissionMode::Auto:
      return "Auto";
    case PermissionMode::BypassPermissions:
      return "BypassPermissions";
    case PermissionMode::DontAsk:
      return "DontAsk";
  }
  return "Default";
}

PermissionMode parse_permission_mode(std::string_view text) {
  if (text == "acceptEdits" || text == "accept_edits") return PermissionMode::AcceptEdits;
  if (text == "plan") return PermissionMode::Plan;
  if (text == "auto") return PermissionMode::Auto;
  if (text == "bypassPermissions" || text == "bypass_permissions" || text == "yolo") {
    return PermissionMode::BypassPermissions;
  }
  if (text == "dontAsk" || text == "dont_ask") return PermissionMode::DontAsk;
  return PermissionMode::Default;
}

std::set<std::string> auto_allowed_tools(PermissionMode mode) {
  const auto names = tools_of(mode);
  return {names.begin(), names.end()};
}

bool is_auto_allowed(PermissionMode mode, std::string_view tool_name) {
  return contains(tools_of(mode), tool_name);
}

bool is_blocked_by_mode(PermissionMode mode, std::string_view tool_name) {
  switch (mode) {
    case PermissionMode::DontAsk:
      return true;
    case PermissionMode::Plan:
      return !contains(kPlanOpenTools, tool_name);
    default:
      return false;
  }
}

}  // namespace quenlow::services::permission
