#include "commands/session.h"

#include <vector>

#include "core/command.h"
#include "db/pool.h"
#include "db/session.h"

namespace quenlow::commands::session {

constexpr core::CommandSpec kCommands[] = {
    core::planned<db::Session(db::Pool&, const SessionIdArgs&)>("fork_session", core::kAsync),
    core::planned<db::Session(db::Pool&, const SessionIdArgs&)>("resume_session", core::kAsync),
    core::planned<std::vector<db::Session>(db::Pool&, const ListSessionsArgs&)>("list_sessions",
                                                                                core::kAsync),
};

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::session
