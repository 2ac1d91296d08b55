#include "commands/auth.h"

#include "app/command/answer.h"
#include "app/command/invocation.h"
#include "commands/auth_status.h"

namespace quenlow::commands::auth {

AuthStatus auth_status(const services::account::AccountSession& session) {
  AuthStatus status;
  if (auto auth = session.get()) {
    status.authenticated = true;
    status.base_url = std::move(auth->base_url);
    status.username = std::move(auth->username);
  }
  return status;
}

std::string get_auth_status(app::Invocation& invocation) {
  return app::answer(auth_status(invocation.state<services::account::AccountSession>()));
}

std::string set_server_auth(app::Invocation& invocation) {
  invocation.state<services::account::AccountSession>().set(
      services::account::ServerAuth{invocation.text("baseUrl"), invocation.text("token"),
                                    invocation.text("refreshToken"), invocation.text("username")});
  return app::answer_null();
}

std::string clear_server_auth(app::Invocation& invocation) {
  invocation.state<services::account::AccountSession>().clear();
  return app::answer_null();
}

}  // namespace quenlow::commands::auth
