/*
 * Builds a callable that posts a ready-made request body with the current login's token and
 * answers either the raw reply body or a CompactionFailure. The login is asked for anew on each
 * call, so the callable can be made before anyone has logged in.
 */
#include "services/context/summary_poster.h"

#include <chrono>
#include <utility>

#include "support/http/client.h"

namespace quenlow::services::context {
namespace {

// The summary request is bounded like every other request to the account server.
constexpr std::chrono::milliseconds kSummaryTimeout{300'000};

http::Request summary_request(const std::string& url, const std::string& body,
                              const std::string& token) {
  http::Request request = http::Request::post_json(url, body);
  request.header("Authorization", "Bearer " + token);
  request.total_timeout = kSummaryTimeout;
  return request;
}

}  // namespace

std::string inference_chat_url(std::string_view base_url) {
  while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
  return std::string(base_url) + "/api/inference/chat";
}

SummaryPoster http_summary_poster(std::shared_ptr<const http::Client> client, AccessProvider access,
                                  UpstreamErrorMapper map_upstream_error) {
  return [client = std::move(client), access = std::move(access),
          map_upstream_error = std::move(map_upstream_error)](
             const std::string& body) -> std::variant<std::string, CompactionFailure> {
    // An empty `access` counts as no login, since calling an empty std::function would throw.
    std::optional<InferenceAccess> login = access ? access() : std::nullopt;
    if (!login) return CompactionFailure{"未登录，请先登录账号"};
    const std::string url = inference_chat_url(login->base_url);
    http::Response response;
    try {
      response = client->send(summary_request(url, body, login->access_token));
      // One resend at most: a second 401, or a refresh that yields no token, leaves a 401 response
      // that goes to `map_upstream_error` like other non-2xx replies.
      if (response.status == 401 && login->refresh) {
        if (const auto token = login->refresh()) {
          response = client->send(summary_request(url, body, *token));
        }
      }
    } catch (const http::Error& e) {
      // Reached from either send; an http::Error out of the refresh between them lands here too.
      return CompactionFailure{std::string("请求服务端失败: ") + e.what()};
    }
    if (!response.is_success()) {
      return CompactionFailure{map_upstream_error(response.status, response.text())};
    }
    return std::move(response.body);
  };
}

}  // namespace quenlow::services::context
