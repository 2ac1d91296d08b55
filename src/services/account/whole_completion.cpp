#include "services/account/whole_completion.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "support/http/error.h"
#include "support/http/response_stream.h"
#include "support/http/status_text.h"
#include "support/json/json.h"

namespace quenlow::services::account {
namespace {

constexpr std::string_view kStatusPrefix = "服务端返回 ";

// The reply's text, none when the body holds no string at /choices/0/message/content.
std::optional<std::string> reply_content(std::string_view body) {
  json::Value value;
  try {
    value = json::parse(body);
  } catch (const json::Error&) {
    return std::nullopt;
  }
  static const nlohmann::json::json_pointer kContent("/choices/0/message/content");
  if (!value.contains(kContent)) return std::nullopt;
  const json::Value& content = value.at(kContent);
  if (!content.is_string()) return std::nullopt;
  return content.get<std::string>();
}

}  // namespace

std::string whole_completion_body(const WholeCompletion& request) {
  json::Value body = json::Value::object();
  body["max_tokens"] = request.max_tokens;
  body["messages"] = json::Value::array({{{"content", request.prompt}, {"role", "user"}}});
  body["model"] = request.model;
  body["stream"] = false;
  return json::dump(body);
}

std::string request_whole_completion(const AccountClient& client, const WholeCompletion& request,
                                     const runtime::CancellationToken& token) {
  AccountCall call{kInferenceChatPath, whole_completion_body(request), request.connect_timeout,
                   request.total_timeout};
  call.refresh_on_401 = false;
  http::ResponseStream response = client.open(call, token);
  if (!response.head().is_success()) {
    throw AccountError(AccountError::Kind::kUpstream,
                       std::string(kStatusPrefix) + http::status_text(response.status()));
  }
  std::string body;
  try {
    body = response.read_body();
  } catch (const http::Error& error) {
    if (error.is_cancelled()) throw AccountError(AccountError::Kind::kCancelled, error.what());
    body.clear();  // a body that broke off (the total time-out included) counts as empty
  }
  std::optional<std::string> content = reply_content(body);
  if (!content) throw AccountError(AccountError::Kind::kUpstream, std::string(kNoContentError));
  return std::move(*content);
}

}  // namespace quenlow::services::account
