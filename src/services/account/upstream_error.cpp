#include "services/account/upstream_error.h"

#include <exception>

#include "support/json/io.h"

namespace quenlow::services::account {
namespace {

// A failed answer's body as far as it is read.
struct ErrorBody {
  std::optional<std::string> error;

  static constexpr auto json_record() {
    return json::record("ErrorBody", json::field("error", &ErrorBody::error, json::kLenient));
  }
};

std::string_view status_message(std::uint16_t status) {
  switch (status) {
    case 400:
      return "请求参数有误，请调整消息内容后重试";
    case 401:
      return "登录已过期，请重新登录";
    case 403:
      return "当前账号无权使用该模型";
    case 404:
      return "模型不存在或已下架";
    case 408:
      return "请求超时，请稍后重试";
    case 429:
      return "当前模型拥挤，请稍后重试";
    case 500:
    case 502:
    case 503:
      return "模型服务暂时不可用，请稍后重试";
    case 504:
      return "模型服务响应超时，请稍后重试";
    default:
      return {};
  }
}

}  // namespace

std::string map_upstream_error(std::uint16_t status, std::string_view body) {
  try {
    if (auto error = json::read_lenient<ErrorBody>(body).error) return std::move(*error);
  } catch (const std::exception&) {
    // A body that is no JSON: the status's own text below says what failed.
  }
  std::string_view fixed = status_message(status);
  if (!fixed.empty()) return std::string(fixed);
  return "服务端返回 " + std::to_string(status) + ": " + std::string(body);
}

}  // namespace quenlow::services::account
