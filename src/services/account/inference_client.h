// The one client of the model: every model call (the agent loop, sub-agents and experts, chat
// titles, permission intents, compaction summaries, knowledge and reflection answers, image and
// video generation) writes its typed chat-completion request here and sends it through the
// account client; the calls differ only in their request and call options. Whole answers are
// read through one lenient reply record.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "records/chat_completion_request.h"
#include "services/account/account_client.h"
#include "support/runtime/cancellation.h"

namespace quenlow::services::account {

// How one request travels, besides its body.
struct InferenceCall {
  std::string_view path = kInferenceChatPath;
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds total_timeout{300'000};  // the whole exchange, body included
  bool refresh_on_401 = true;                        // false: a 401 is answered as it is
  // Once the session is copied, before the first send: the address and the body.
  std::function<void(std::string_view url, std::string_view body)> before_send{};
  // The first answer's status, before any refresh.
  std::function<void(int status)> on_first_status{};
};

// Cheap to copy; immutable, so one client may serve several threads at once.
class InferenceClient {
 public:
  explicit InferenceClient(AccountClient account);

  // Posts the request's body as AccountClient::open does and answers the response with its
  // head read and its body still to pull (streamed or whole, as the request says), whatever
  // the status. Throws AccountError kSignedOut, kSend or kCancelled. Blocking; any thread.
  http::ResponseStream open(const records::ChatCompletionRequest& request,
                            const InferenceCall& call,
                            const runtime::CancellationToken& token = {}) const;

  // open() and the whole body, as AccountClient::post: the body of a 2xx answer; any other
  // status throws kUpstream with map_upstream_error's text. Blocking; any thread.
  std::string post(const records::ChatCompletionRequest& request, const InferenceCall& call,
                   const runtime::CancellationToken& token = {}) const;

  // Whether a session is held now. Any thread.
  bool signed_in() const;

 private:
  AccountClient account_;
};

// The first choice's message content of a whole answer's body, read leniently as
// records::ChatCompletionReply: none when the body is not JSON or holds no such string.
std::optional<std::string> first_choice_content(std::string_view body);

}  // namespace quenlow::services::account
