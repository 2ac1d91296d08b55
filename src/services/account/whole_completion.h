// One prompt sent to the inference endpoint as a single user message, without streaming, and
// the text of the model's reply. Knowledge generation and reflection ask the model this way.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/account/account_client.h"

namespace quenlow::services::account {

inline constexpr std::string_view kNoContentError = "响应中无内容";

struct WholeCompletion {
  std::string_view model;  // e.g. "tier:extreme"
  std::string prompt;      // sent unchanged as the one user message
  std::uint32_t max_tokens = 0;
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds total_timeout{300'000};  // until the body has been read
};

// Posts {"max_tokens","messages":[{"content","role":"user"}],"model","stream":false} (no
// temperature) once through the inference client: no token refresh after a 401, no retry. Answers
// the string at
// "/choices/0/message/content" unchanged (possibly empty). Throws AccountError: kSignedOut and
// kSend as AccountClient::open; kUpstream "服务端返回 {status} {reason}" for a status outside 2xx
// (the body unread) and kNoContentError for a body that cannot be read, is not JSON or holds no
// string there; kCancelled when `token` fires. Blocking; any thread.
std::string request_whole_completion(const AccountClient& client, const WholeCompletion& request,
                                     const runtime::CancellationToken& token = {});

}  // namespace quenlow::services::account
