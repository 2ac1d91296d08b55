/*
 * Sends one non-streamed request and turns its result into either the reply text or an
 * AccountError. The status is judged before the body is read, so a refused request fails on its
 * status alone. A body that breaks off is treated as an empty one and meets the same content check
 * as a complete body, while a cancellation keeps its own error kind.
 */
#include "services/account/whole_completion.h"

#include <utility>

#include "services/account/inference_client.h"
#include "support/http/error.h"
#include "support/http/response_stream.h"
#include "support/http/status_text.h"

namespace quenlow::services::account {
namespace {

constexpr std::string_view kStatusPrefix = "服务端返回 ";

// {"max_tokens","messages":[{"content","role":"user"}],"model","stream":false}: no temperature.
records::ChatCompletionRequest whole_completion_request(const records::Conversation& messages,
                                                        const WholeCompletion& request) {
  return {.messages = messages,
          .model = request.model,
          .max_tokens = request.max_tokens,
          .stream = false,
          .temperature = std::nullopt};
}

}  // namespace

std::string request_whole_completion(const AccountClient& client, const WholeCompletion& request,
                                     const runtime::CancellationToken& token) {
  const records::Conversation messages = {records::user_message(request.prompt)};
  http::ResponseStream response =
      InferenceClient(client).open(whole_completion_request(messages, request),
                                   {.connect_timeout = request.connect_timeout,
                                    .total_timeout = request.total_timeout,
                                    .refresh_on_401 = false},
                                   token);
  // With refresh_on_401 off, a 401 reaches this check like other failures and becomes kUpstream.
  if (!response.head().is_success()) {
    throw AccountError(AccountError::Kind::kUpstream,
                       std::string(kStatusPrefix) + http::status_text(response.status()));
  }
  std::string body;
  try {
    body = response.read_body();
  } catch (const http::Error& error) {
    // Must be tested before the body is cleared, or a cancelled call would be reported as an
    // answer without content.
    if (error.is_cancelled()) throw AccountError(AccountError::Kind::kCancelled, error.what());
    body.clear();  // a body that broke off (the total time-out included) counts as empty
  }
  std::optional<std::string> content = first_choice_content(body);
  // Tests for a missing string, not an empty one: a reply whose content is "" is returned as a
  // success.
  if (!content) throw AccountError(AccountError::Kind::kUpstream, std::string(kNoContentError));
  return std::move(*content);
}

}  // namespace quenlow::services::account
