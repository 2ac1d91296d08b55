#include "services/account/token_refresh.h"

#include <chrono>
#include <exception>
#include <nlohmann/json.hpp>

#include "services/account/account_url.h"
#include "support/http/client.h"
#include "support/http/status_text.h"
#include "support/json/json.h"
#include "support/log/logger.h"

namespace quenlow::services::account {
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

std::string refresh_url(std::string_view base_url) {
  return account_url(base_url, kRefreshPath);
}

std::optional<std::string> refresh_server_token(const http::Client& client, AccountSession& session,
                                                const records::EventEmitter& emit,
                                                const ServerAuth& snapshot,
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
    return std::nullopt;
  }
  if (!response.is_success()) {
    // The refresh began as a step of the agent loop; its record keeps the loop's target.
    log::logger("quenlow::services::agent")
        ->warn("token refresh failed: {}", http::status_text(response.status));
    if (response.status == 400 || response.status == 401) {
      records::emit_event(emit, "auth:refresh_failed", "null");
    }
    return std::nullopt;
  }
  std::optional<NewTokens> tokens = read_tokens(response.body);
  if (!tokens) return std::nullopt;
  ServerAuth renewed{snapshot.base_url, tokens->token,
                     tokens->refresh_token.value_or(snapshot.refresh_token), snapshot.username};
  const json::Value payload{{"refreshToken", renewed.refresh_token}, {"token", renewed.token}};
  session.set(renewed);
  records::emit_event(emit, "auth:refreshed", json::dump(payload));
  return tokens->token;
}

}  // namespace quenlow::services::account
