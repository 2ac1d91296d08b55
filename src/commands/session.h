// The working-session commands.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/command_spec.h"
#include "support/json/record.h"

namespace quenlow::commands::session {

struct SessionIdArgs {
  std::string session_id;

  static constexpr auto json_record() {
    return json::record("SessionIdArgs", json::field("sessionId", &SessionIdArgs::session_id));
  }
};

// Without `workspaceDir`: every session.
struct ListSessionsArgs {
  std::optional<std::string> workspace_dir;

  static constexpr auto json_record() {
    return json::record("ListSessionsArgs",
                        json::field("workspaceDir", &ListSessionsArgs::workspace_dir));
  }
};

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::session
