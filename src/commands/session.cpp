#include "commands/session.h"

#include <vector>

#include "app/command/command.h"
#include "db/pool.h"
#include "db/session.h"

namespace quenlow::commands::session {

constexpr app::CommandSpec kCommands[] = {
    app::planned<db::Session(db::Pool&, const SessionIdArgs&)>("fork_session", app::kAsync),
    app::planned<db::Session(db::Pool&, const SessionIdArgs&)>("resume_session", app::kAsync),
    app::planned<std::vector<db::Session>(db::Pool&, const ListSessionsArgs&)>("list_sessions",
                                                                               app::kAsync),
};

std::span<const app::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::session
