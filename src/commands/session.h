// The working-session commands.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/command_spec.h"
#include "db/session.h"
#include "support/json/record.h"

namespace quenlow::db {
class Pool;
}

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

// A copy of the session under a new id, 'active', with fresh time stamps.
db::Session fork_session(db::Pool& pool, const SessionIdArgs& args);
// The stored session as it is; nothing changes.
db::Session resume_session(db::Pool& pool, const SessionIdArgs& args);
// The sessions of one folder (exact text), or all; the most recently updated first.
std::vector<db::Session> list_sessions(db::Pool& pool, const ListSessionsArgs& args);

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::session
