/*
 * Answers the account-session commands by handing each one straight to the AccountSession it is
 * given, so nothing is kept here between calls. command_table lends a view of a constant table
 * that pairs each command name with its function.
 */
#include "commands/auth.h"

#include "core/command.h"

namespace quenlow::commands::auth {

constexpr core::CommandSpec kCommands[] = {
    core::command<&get_auth_status>("get_auth_status", core::kRead),
    core::command<&set_server_auth>("set_server_auth", core::kAsync),
    core::command<&clear_server_auth>("clear_server_auth", core::kAsync),
};

AuthStatus get_auth_status(const services::account::AccountSession& session) {
  AuthStatus status;
  // Without a held session the defaults stand: authenticated is false and both texts stay absent.
  if (auto auth = session.get()) {
    status.authenticated = true;
    status.base_url = std::move(auth->base_url);
    status.username = std::move(auth->username);
  }
  return status;
}

void set_server_auth(services::account::AccountSession& session, const SetServerAuthArgs& args) {
  // ServerAuth is filled by position, and since all four are strings a swapped pair would still
  // compile.
  session.set(
      services::account::ServerAuth{args.base_url, args.token, args.refresh_token, args.username});
}

void clear_server_auth(services::account::AccountSession& session) {
  session.clear();
}

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::auth
