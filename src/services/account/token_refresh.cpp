/*
 * Trades a refresh token for new tokens over one POST and publishes the result. The request is
 * built from the caller's snapshot, and the shared session is written only after a 2xx answer with
 * a usable token; each earlier exit returns none and leaves the session as it was. Events go out
 * through the caller's emitter.
 */
#include "services/account/token_refresh.h"

#include <chrono>
#include <exception>
#include <nlohmann/json.hpp>

#include "records/app_events.h"
#include "records/event_sink.h"
#include "services/account/account_url.h"
#include "support/http/client.h"
#include "support/http/status_text.h"
#include "support/json/io.h"
#include "support/log/logger.h"

namespace quenlow::services::account {
namespace {

// These limits belong to the refresh alone; the time-outs of the call that met the 401 do not
// shorten them.
constexpr std::chrono::milliseconds kConnectTimeout{10'000};
constexpr std::chrono::milliseconds kTotalTimeout{120'000};

struct RefreshRequest {
  std::string refresh_token;

  static constexpr auto json_record() {
    return json::record("RefreshRequest",
                        json::field("refreshToken", &RefreshRequest::refresh_token));
  }
};

// The refresh answer as far as it is read: "data"."token" and "data"."refreshToken".
struct RefreshReply {
  struct Data {
    std::optional<std::string> token;
    std::optional<std::string> refresh_token;

    static constexpr auto json_record() {
      return json::record("Data", json::field("token", &Data::token, json::kLenient),
                          json::field("refreshToken", &Data::refresh_token, json::kLenient));
    }
  };

  std::optional<Data> data;

  static constexpr auto json_record() {
    return json::record("RefreshReply", json::field("data", &RefreshReply::data, json::kLenient));
  }
};

// The new tokens of a refresh answer; none unless "data"."token" is a text.
std::optional<RefreshReply::Data> read_tokens(const std::string& body) {
  try {
    RefreshReply reply = json::read_lenient<RefreshReply>(body);
    // Only the access token is required; a missing refresh token is filled in by the caller.
    if (reply.data && reply.data->token) return std::move(reply.data);
  } catch (const std::exception&) {
    // An answer that is no JSON holds no tokens: the refresh failed, as its caller is told.
  }
  return std::nullopt;
}

}  // namespace

std::string refresh_url(std::string_view base_url) {
  return account_url(base_url, kRefreshPath);
}

std::optional<std::string> refresh_server_token(const http::Client& client, AccountSession& session,
                                                const records::EventEmitter& emit,
                                                const ServerAuth& snapshot,
                                                const runtime::CancellationToken& token) {
  http::Request request = http::Request::post_json(
      refresh_url(snapshot.base_url), json::write(RefreshRequest{snapshot.refresh_token}));
  request.connect_timeout = kConnectTimeout;
  request.total_timeout = kTotalTimeout;
  http::Response response;
  try {
    response = client.send(request, token);
  } catch (const http::Error&) {
    // Cancellation ends here too, so a caller that must tell it from a failure has to check its
    // own token afterwards.
    return std::nullopt;
  }
  if (!response.is_success()) {
    // The refresh began as a step of the agent loop; its record keeps the loop's target.
    log::logger("quenlow::services::agent")
        ->warn("token refresh failed: {}", http::status_text(response.status));
    // Only these two statuses are announced to the front end; a 503, say, is logged and returns
    // none without an event.
    if (response.status == 400 || response.status == 401) {
      records::emit(emit, records::AuthRefreshFailedEvent{});
    }
    return std::nullopt;
  }
  std::optional<RefreshReply::Data> tokens = read_tokens(response.body);
  if (!tokens) return std::nullopt;
  // Members are given in ServerAuth's order. If the answer holds only a new access token, the
  // snapshot's refresh token is kept, so the next refresh still has one to send.
  ServerAuth renewed{snapshot.base_url, *tokens->token,
                     tokens->refresh_token.value_or(snapshot.refresh_token), snapshot.username};
  // Stored before the event goes out, so a listener that reads the session on auth:refreshed does
  // not find the replaced token.
  session.set(renewed);
  records::emit(emit, records::AuthRefreshedEvent{renewed.refresh_token, renewed.token});
  return tokens->token;
}

}  // namespace quenlow::services::account
