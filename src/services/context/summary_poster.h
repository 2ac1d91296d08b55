// The summary request over HTTP: one POST to the account server's inference endpoint with the
// login's bearer token, a resend after a 401 when the token refresh yields a new token.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/context/compaction.h"

namespace quenlow::http {
class Client;
}

namespace quenlow::services::context {

// A copy of the login taken under the session's read lock, released before any request.
struct InferenceAccess {
  std::string base_url;
  std::string access_token;
  // The token refresh for this login copy: the new access token, or none.
  std::function<std::optional<std::string>()> refresh;
};

// The current login; none while nobody is logged in.
using AccessProvider = std::function<std::optional<InferenceAccess>()>;

// The user-facing text of a non-2xx reply (status, body text).
using UpstreamErrorMapper = std::function<std::string(int status, std::string_view body)>;

// The account server's chat endpoint: `base_url` without trailing "/" + "/api/inference/chat".
std::string inference_chat_url(std::string_view base_url);

// A SummaryPoster over `client`. Failures: "未登录，请先登录账号" without a login,
// "请求服务端失败: {}" on a transport error, `map_upstream_error` for a non-2xx status.
SummaryPoster http_summary_poster(std::shared_ptr<const http::Client> client, AccessProvider access,
                                  UpstreamErrorMapper map_upstream_error);

}  // namespace quenlow::services::context
