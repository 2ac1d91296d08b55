// The account-session commands. None of them logs anything: the session's texts never reach a
// log.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "core/command_spec.h"
#include "services/account/account_session.h"
#include "support/json/record.h"

namespace quenlow::commands::auth {

// The answer of get_auth_status: never the token or the refresh token.
struct AuthStatus {
  bool authenticated = false;
  std::optional<std::string> base_url;  // only while signed in
  std::optional<std::string> username;  // only while signed in

  static constexpr auto json_record() {
    return json::record("AuthStatus", json::field("authenticated", &AuthStatus::authenticated),
                        json::field("base_url", &AuthStatus::base_url, json::kSkipIfNone),
                        json::field("username", &AuthStatus::username, json::kSkipIfNone));
  }
};

struct SetServerAuthArgs {
  std::string base_url;
  std::string token;
  std::string refresh_token;
  std::string username;

  static constexpr auto json_record() {
    return json::record("SetServerAuthArgs", json::field("baseUrl", &SetServerAuthArgs::base_url),
                        json::field("token", &SetServerAuthArgs::token),
                        json::field("refreshToken", &SetServerAuthArgs::refresh_token),
                        json::field("username", &SetServerAuthArgs::username));
  }
};

// The status of `session` at this moment; the lock is held only while two texts are copied.
AuthStatus get_auth_status(const services::account::AccountSession& session);
// Replaces the held session by the four texts, unchanged.
void set_server_auth(services::account::AccountSession& session, const SetServerAuthArgs& args);
// Drops the held session.
void clear_server_auth(services::account::AccountSession& session);

// get_auth_status, set_server_auth, clear_server_auth.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::auth
