/*
 * Sends bearer-authorized requests to the account server and turns transport failures into
 * AccountError. open() sends, and after a 401 may refresh the token and send once more; post()
 * builds on it and pulls the whole body. The session is read once per call, so both sends go to
 * the same address even if another thread replaces it meanwhile.
 */
#include "services/account/account_client.h"

#include <utility>

#include "services/account/token_refresh.h"
#include "services/account/upstream_error.h"
#include "support/http/client.h"

namespace quenlow::services::account {
namespace {

// The failure of a send or a body read, as the call reports it.
[[noreturn]] void throw_send_error(const http::Error& error) {
  // Tested first so that a caller can tell its own stop from a network failure.
  if (error.is_cancelled()) {
    throw AccountError(AccountError::Kind::kCancelled, error.what(), error.what());
  }
  throw AccountError(AccountError::Kind::kSend, std::string(kSendFailedPrefix) + error.what(),
                     error.what());
}

}  // namespace

http::Request account_request(const std::string& url, std::string body, std::string_view bearer,
                              const AccountCall& call) {
  http::Request request =
      call.get ? http::Request::get(url) : http::Request::post_json(url, std::move(body));
  request.header("Authorization", "Bearer " + std::string(bearer));
  request.connect_timeout = call.connect_timeout;
  request.total_timeout = call.total_timeout;
  return request;
}

AccountClient::AccountClient(std::shared_ptr<AccountSession> session,
                             std::shared_ptr<const http::Client> http, records::EventEmitter emit)
    : session_(std::move(session)),
      http_(http ? std::move(http) : std::make_shared<const http::Client>()),
      emit_(std::move(emit)) {}

http::ResponseStream AccountClient::open(const AccountCall& call,
                                         const runtime::CancellationToken& token) const {
  const std::optional<ServerAuth> snapshot = session_ ? session_->get() : std::nullopt;
  if (!snapshot) throw AccountError(AccountError::Kind::kSignedOut, std::string(kSignedOutError));
  const std::string url = account_url(snapshot->base_url, call.path);
  if (call.before_send) call.before_send(url);
  try {
    // The body is copied out of the const call, so it is still there for the second send.
    http::ResponseStream response =
        http_->open(account_request(url, call.body, snapshot->token, call), token);
    if (call.on_first_status) call.on_first_status(response.status());
    if (response.status() != 401 || !call.refresh_on_401) return response;
    std::optional<std::string> renewed =
        refresh_server_token(*http_, *session_, emit_, *snapshot, token);
    // No token may also mean that the caller cancelled during the refresh; this throw lands in the
    // handler below and leaves as kCancelled instead of a 401 answer.
    if (!renewed) {
      if (token.is_cancelled()) throw http::Error(http::ErrorKind::kCancelled, "cancelled");
      return response;
    }
    // The 401's connection closes before the second request opens one.
    { const http::ResponseStream spent = std::move(response); }
    // Time-outs start afresh: with the defaults, 300 s for the first send, 120 s for the refresh
    // and 300 s again here.
    return http_->open(account_request(url, call.body, *renewed, call), token);
  } catch (const http::Error& error) {
    throw_send_error(error);
  }
}

bool AccountClient::signed_in() const {
  return session_ && session_->signed_in();
}

std::string AccountClient::post(const AccountCall& call,
                                const runtime::CancellationToken& token) const {
  http::ResponseStream response = open(call, token);
  const int status = response.status();
  const bool success = response.head().is_success();
  http::Response whole;
  try {
    whole = std::move(response).into_response();
  } catch (const http::Error& error) {
    // With a failed status, a broken body leaves `whole` empty, so a 503 still ends as kUpstream;
    // a 2xx without its full body becomes kSend.
    if (error.is_cancelled() || success) throw_send_error(error);
  }
  if (!success) {
    throw AccountError(AccountError::Kind::kUpstream,
                       map_upstream_error(static_cast<std::uint16_t>(status), whole.text()));
  }
  return std::move(whole.body);
}

}  // namespace quenlow::services::account
