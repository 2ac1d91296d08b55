/*
 * Answers the working-session calls by handing each one to the session store: the table ties a
 * command name to a function, which unpacks the id or folder from its argument record. Nothing is
 * caught here, so an exception from the store reaches the caller.
 */
#include "commands/session.h"

#include "core/command.h"
#include "db/pool.h"
#include "services/session/session_store.h"

namespace quenlow::commands::session {

constexpr core::CommandSpec kCommands[] = {
    core::command<&fork_session>("fork_session", core::kAsync),
    core::command<&resume_session>("resume_session", core::kAsync),
    core::command<&list_sessions>("list_sessions", core::kRead),
};

db::Session fork_session(db::Pool& pool, const SessionIdArgs& args) {
  return services::session::fork_session(pool, args.session_id);
}

db::Session resume_session(db::Pool& pool, const SessionIdArgs& args) {
  // Resuming is a plain lookup by id; only forking asks the store for a new session.
  return services::session::get_session(pool, args.session_id);
}

std::vector<db::Session> list_sessions(db::Pool& pool, const ListSessionsArgs& args) {
  return services::session::list_sessions(pool, args.workspace_dir);
}

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::session
