/*
 * Trades a refresh token for a new server token. refresh_server_token posts the token of the login
 * snapshot, checks the answer, stores the renewed login in the session and announces it before
 * returning the new token. A failed request, an error status or an unusable body gives an empty
 * result and leaves the session as it was.
 */
#include "services/agent/token_refresh.h"

#include <chrono>
#include <exception>
#include <nlohmann/json.hpp>

#include "support/http/client.h"
#include "support/http/status_text.h"
#include "support/json/json.h"
#include "support/log/logger.h"

namespace quenlow::services::agent {
namespace {

constexpr std::chrono::milliseconds kConnectTimeout{10'000};
constexpr std::chrono::milliseconds kTotalTimeout{120'000};

struct NewTokens {
  std::string token;
  std::optional<std::string> refresh_token;
};

// "data"."token" (a string) and "data"."refreshToken" when it is a string.
std::optional<NewTokens> read_tokens(const std::string& body) {
  json::Value document;
  try {
    document = json::parse(body);
  } catch (const std::exception&) {
    // A body that is not JSON is treated like one without a token, so the parser's exception does
    // not reach the caller.
    return std::nullopt;
  }
  if (!document.is_object()) return std::nullopt;
  auto data = document.find("data");
  if (data == document.end() || !data->is_object()) return std::nullopt;
  auto token = data->find("token");
  if (token == data->end() || !token->is_string()) return std::nullopt;
  NewTokens tokens{token->get<std::string>(), std::nullopt};
  auto refresh = data->find("refreshToken");
  if (refresh != data->end() && refresh->is_string())
    tokens.refresh_token = refresh->get<std::string>();
  return tokens;
}

}  // namespace

// Trailing slashes are dropped first, so a base ending in "//" still gives a single slash before
// "api".
std::string refresh_url(std::string_view base_url) {
  while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
  return std::string(base_url) + "/api/auth/refresh";
}

std::optional<std::string> refresh_server_token(const http::Client& client,
                                                app::AccountSession& session,
                                                const EventEmitter& emit,
                                                const app::ServerAuth& snapshot,
                                                const runtime::CancellationToken& token) {
  http::Request request =
      http::Request::post_json(refresh_url(snapshot.base_url),
                               json::dump(json::Value{{"refreshToken", snapshot.refresh_token}}));
  request.connect_timeout = kConnectTimeout;
  request.total_timeout = kTotalTimeout;
  http::Response response;
  try {
    response = client.send(request, token);
  } catch (const http::Error&) {
    // Only http::Error becomes an empty result; any other exception passes through to the caller.
    return std::nullopt;
  }
  if (!response.is_success()) {
    log::logger("quenlow::services::agent")
        ->warn("token refresh failed: {}", http::status_text(response.status));
    // Just these two statuses are announced as a failed refresh; another one, such as 503, is only
    // logged.
    if (response.status == 400 || response.status == 401) {
      emit_event(emit, "auth:refresh_failed", "null");
    }
    return std::nullopt;
  }
  std::optional<NewTokens> tokens = read_tokens(response.body);
  if (!tokens) return std::nullopt;
  // The server may leave out the refresh token; the old one then stays in use. Base URL and user
  // name come from the snapshot, not from what the session holds by now.
  app::ServerAuth renewed{snapshot.base_url, tokens->token,
                          tokens->refresh_token.value_or(snapshot.refresh_token),
                          snapshot.username};
  const json::Value payload{{"refreshToken", renewed.refresh_token}, {"token", renewed.token}};
  // Stored before the event goes out, so whoever reacts to it finds the new tokens in the session.
  session.set(renewed);
  emit_event(emit, "auth:refreshed", json::dump(payload));
  return tokens->token;
}

}  // namespace quenlow::services::agent
