// The answer of get_auth_status: never the token or the refresh token.
#pragma once

#include <optional>
#include <string>

#include "services/account/account_session.h"
#include "support/json/record.h"

namespace quenlow::commands::auth {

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

// The status of `session` at this moment; the lock is held only while two texts are copied.
AuthStatus auth_status(const services::account::AccountSession& session);

}  // namespace quenlow::commands::auth
