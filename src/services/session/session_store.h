// The stored working sessions of chats (table `sessions`): the lookup by id, the fork that
// copies one under a new id, and the lists. Each call takes a connection of the pool per
// statement, holds no lock and opens no transaction; failures throw db::Error. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/pool.h"
#include "db/session.h"

namespace quenlow::services::session {

// The session `id`; no row fails with db::row_not_found().
db::Session get_session(db::ConnectionRef db, std::string_view id);

// A new 'active' session with a new id, the chat, folder, permission mode and model of the
// session `source_id` and fresh time stamps, read back from the table. An unknown source
// inserts nothing and fails with db::row_not_found(); a chat deleted meanwhile fails at the
// insert with the foreign-key error. Logs "Forked session {} -> {}" once inserted.
db::Session fork_session(db::ConnectionRef db, std::string_view source_id);

// The sessions whose `workspace_dir` is exactly `workspace_dir` (every session when none),
// the most recently updated first.
std::vector<db::Session> list_sessions(db::ConnectionRef db,
                                       const std::optional<std::string>& workspace_dir);

}  // namespace quenlow::services::session
