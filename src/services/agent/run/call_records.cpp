#include "services/agent/run/call_records.h"

#include <fmt/format.h>

#include "support/text/utf8.h"

namespace quenlow::services::agent {
namespace {

constexpr std::size_t kRefusedCommandBytes = 120;

// The mode's name in the refusal text.
std::string_view mode_name(permission::PermissionMode mode) {
  switch (mode) {
    case permission::PermissionMode::kDefault:
      return "default";
    case permission::PermissionMode::kAcceptEdits:
      return "accept_edits";
    case permission::PermissionMode::kPlan:
      return "plan";
    case permission::PermissionMode::kAuto:
      return "auto";
    case permission::PermissionMode::kBypassPermissions:
      return "bypass_permissions";
    case permission::PermissionMode::kDontAsk:
      return "dont_ask";
  }
  return "default";
}

}  // namespace

std::string refusal_text(permission::PermissionMode mode, const tools::TypedCall& call) {
  const std::string_view command =
      text::truncate_bytes(tools::named_command(call.args.subject).command, kRefusedCommandBytes);
  return fmt::format(
      "用户拒绝执行该命令（{}）。不要再次尝试相同或相似的命令，请改用其它方法继续任务，"
      "或向用户说明需要该命令的原因。被拒命令：{}",
      mode_name(mode), command);
}

}  // namespace quenlow::services::agent
