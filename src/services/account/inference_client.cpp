/*
 * Turns typed chat-completion requests into account calls and picks the text out of whole answers.
 * open() and post() share one helper that builds the call and differ only in the account client
 * method they hand it, so session, refresh and error handling stay in that client.
 */
#include "services/account/inference_client.h"

#include <exception>
#include <utility>

#include "records/chat_completion_reply.h"
#include "support/http/response_stream.h"
#include "support/json/io.h"

namespace quenlow::services::account {
namespace {

// Sends the request's body through `send` (the account client's open or post) with the call's
// options.
template <typename Send>
auto send_request(const records::ChatCompletionRequest& request, const InferenceCall& call,
                  Send&& send) {
  AccountCall account{call.path, records::request_body_text(request), call.connect_timeout,
                      call.total_timeout};
  account.refresh_on_401 = call.refresh_on_401;
  account.on_first_status = call.on_first_status;
  // Wrapped only when the caller set a hook: the account client tests its hook for emptiness, and
  // a wrapper around an empty function would pass that test and then throw when called.
  if (call.before_send) {
    // Capturing the local `account` by reference is sound because the hook runs inside send(),
    // before this function returns.
    account.before_send = [&call, &account](std::string_view url) {
      call.before_send(url, account.body);
    };
  }
  return send(account);
}

}  // namespace

InferenceClient::InferenceClient(AccountClient account) : account_(std::move(account)) {}

http::ResponseStream InferenceClient::open(const records::ChatCompletionRequest& request,
                                           const InferenceCall& call,
                                           const runtime::CancellationToken& token) const {
  return send_request(request, call,
                      [&](const AccountCall& account) { return account_.open(account, token); });
}

std::string InferenceClient::post(const records::ChatCompletionRequest& request,
                                  const InferenceCall& call,
                                  const runtime::CancellationToken& token) const {
  return send_request(request, call,
                      [&](const AccountCall& account) { return account_.post(account, token); });
}

bool InferenceClient::signed_in() const {
  return account_.signed_in();
}

std::optional<std::string> first_choice_content(std::string_view body) {
  records::ChatCompletionReply reply;
  try {
    reply = json::read_lenient<records::ChatCompletionReply>(body);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const records::ReplyChoice* choice = reply.first_choice();
  // Each level may be absent, so each is tested before the next is reached.
  if (!choice || !choice->message || !choice->message->content) return std::nullopt;
  return choice->message->content;
}

}  // namespace quenlow::services::account
