// The permission mode of a run and the fixed per-mode tool rules.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace quenlow::services::permission {

// Held by value for one run; changed during it by a SetPermissionMode control.
enum class PermissionMode : std::uint8_t {
  kDefault = 0,
  kAcceptEdits = 1,
  kPlan = 2,
  kAuto = 3,
  kBypassPermissions = 4,
  kDontAsk = 5,
};

// The variant name ("Default", "AcceptEdits"…), also the mode's log form.
std::string_view to_string(PermissionMode mode);

// Exact, case-sensitive: "acceptEdits"/"accept_edits", "plan", "auto",
// "bypassPermissions"/"bypass_permissions"/"yolo", "dontAsk"/"dont_ask"; anything else Default.
PermissionMode parse_permission_mode(std::string_view text);

// The built-in tools that run without asking in `mode` (a fresh set on each call).
std::set<std::string> auto_allowed_tools(PermissionMode mode);

// True when `tool_name` (compared byte for byte) is in auto_allowed_tools(mode).
bool is_auto_allowed(PermissionMode mode, std::string_view tool_name);

// True when `mode` refuses the tool outright: every tool in DontAsk, every tool but the
// read-only seven in Plan.
bool is_blocked_by_mode(PermissionMode mode, std::string_view tool_name);

}  // namespace quenlow::services::permission
