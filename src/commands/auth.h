// The account-session commands. None of them logs anything: the session's texts never reach a
// log.
#pragma once

#include <string>

namespace quenlow::app {
class Invocation;
}

namespace quenlow::commands::auth {

// {"authenticated":false}, or {"authenticated":true,"base_url":…,"username":…} while signed in.
std::string get_auth_status(app::Invocation& invocation);
// Replaces the held session by baseUrl, token, refreshToken and username, unchanged; null.
std::string set_server_auth(app::Invocation& invocation);
// Drops the held session; null.
std::string clear_server_auth(app::Invocation& invocation);

}  // namespace quenlow::commands::auth
