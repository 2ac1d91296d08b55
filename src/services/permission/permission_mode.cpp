#include "services/permission/permission_mode.h"

#include <algorithm>
#include <array>
#include <span>

namespace quenlow::services::permission {
namespace {

constexpr std::array<std::string_view, 13> kDefaultTools = {
    "Read",      "Write", "Edit",      "Glob",          "Grep",          "WebSearch",    "WebFetch",
    "TodoWrite", "Task",  "ReadImage", "GenerateImage", "GenerateVideo", "GenerateMusic"};
// Bash is absent here and from the Default list, which is what lets its command reach the gate's
// danger check.
constexpr std::array<std::string_view, 7> kAcceptEditsTools = {
    "Read", "Write", "Edit", "Glob", "Grep", "TodoWrite", "ReadImage"};
constexpr std::array<std::string_view, 6> kPlanTools = {"Read",      "Glob",     "Grep",
                                                        "WebSearch", "WebFetch", "ReadImage"};
// Listing Bash makes the gate allow it before its command is judged.
constexpr std::array<std::string_view, 14> kAutoTools = {
    "Read",      "Write",         "Edit",          "Glob",         "Grep",
    "Bash",      "WebSearch",     "WebFetch",      "TodoWrite",    "Task",
    "ReadImage", "GenerateImage", "GenerateVideo", "GenerateMusic"};
// What Plan does not block.
constexpr std::array<std::string_view, 7> kPlanOpenTools = {
    "Read", "Glob", "Grep", "WebFetch", "WebSearch", "TodoWrite", "ReadImage"};

// The span views arrays of static storage, so it stays valid after the return. DontAsk gets an
// empty one.
std::span<const std::string_view> tools_of(PermissionMode mode) {
  switch (mode) {
    case PermissionMode::kDefault:
      return kDefaultTools;
    case PermissionMode::kAcceptEdits:
      return kAcceptEditsTools;
    case PermissionMode::kPlan:
      return kPlanTools;
    case PermissionMode::kAuto:
    case PermissionMode::kBypassPermissions:
      return kAutoTools;
    case PermissionMode::kDontAsk:
      break;
  }
  return {};
}

bool is_listed(std::span<const std::string_view> tools, std::string_view tool_name) {
  return std::ranges::find(tools, tool_name) != tools.end();
}

}  // namespace

std::string_view to_string(PermissionMode mode) {
  switch (mode) {
    case PermissionMode::kDefault:
      return "Default";
    case PermissionMode::kAcceptEdits:
      return "AcceptEdits";
    case PermissionMode::kPlan:
      return "Plan";
    case PermissionMode::kAuto:
      return "Auto";
    case PermissionMode::kBypassPermissions:
      return "BypassPermissions";
    case PermissionMode::kDontAsk:
      return "DontAsk";
  }
  return "Default";
}

// Names from to_string are not all read back: "Plan" with a capital gives kDefault.
PermissionMode parse_permission_mode(std::string_view text) {
  if (text == "acceptEdits" || text == "accept_edits") return PermissionMode::kAcceptEdits;
  if (text == "plan") return PermissionMode::kPlan;
  if (text == "auto") return PermissionMode::kAuto;
  if (text == "bypassPermissions" || text == "bypass_permissions" || text == "yolo") {
    return PermissionMode::kBypassPermissions;
  }
  if (text == "dontAsk" || text == "dont_ask") return PermissionMode::kDontAsk;
  return PermissionMode::kDefault;
}

std::set<std::string> auto_allowed_tools(PermissionMode mode) {
  const auto names = tools_of(mode);
  return {names.begin(), names.end()};
}

bool is_auto_allowed(PermissionMode mode, std::string_view tool_name) {
  return is_listed(tools_of(mode), tool_name);
}

bool is_blocked_by_mode(PermissionMode mode, std::string_view tool_name) {
  switch (mode) {
    case PermissionMode::kDontAsk:
      return true;
    case PermissionMode::kPlan:
      return !is_listed(kPlanOpenTools, tool_name);
    // A mode added to the enum blocks nothing until it gets a case here.
    default:
      return false;
  }
}

}  // namespace quenlow::services::permission
