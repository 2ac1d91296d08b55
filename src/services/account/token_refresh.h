// Exchanges the account session's refresh token for a new access token, stores the new tokens
// in the shared session and tells the front end (auth:refreshed / auth:refresh_failed).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records/event_sink.h"
#include "services/account/account_session.h"
#include "support/runtime/cancellation.h"

namespace quenlow::http {
class Client;
}

namespace quenlow::services::account {

inline constexpr std::string_view kRefreshPath = "/api/auth/refresh";

// "{base without trailing /}/api/auth/refresh".
std::string refresh_url(std::string_view base_url);

// Posts the snapshot's refresh token and answers the new access token, or none when the
// request fails in any way (400 and 401 also emit auth:refresh_failed). On success the shared
// session holds the snapshot with the new tokens and auth:refreshed has been sent. Holds no
// lock while the request is in flight; connect 10 s, total 120 s. A fired `token` gives none.
// Blocking; any thread.
std::optional<std::string> refresh_server_token(const http::Client& client, AccountSession& session,
                                                const records::EventEmitter& emit,
                                                const ServerAuth& snapshot,
                                                const runtime::CancellationToken& token = {});

}  // namespace quenlow::services::account
