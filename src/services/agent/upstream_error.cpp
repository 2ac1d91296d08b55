#include "services/agent/upstream_error.h"

#include <array>
#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "support/json/json.h"

namespace quenlow::services::agent {
namespace {

bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) {
  for (std::string_view needle : needles) {
    if (text.find(needle) != std::string_view::npos) return true;
  }
  return false;
}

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
    const json::Value value = json::parse(body);
    if (value.is_object()) {
      auto error = value.find("error");
      if (error != value.end() && error->is_string()) return error->get<std::string>();
    }
  } catch (const std::exception&) {
  }
  std::string_view fixed = status_message(status);
  if (!fixed.empty()) return std::string(fixed);
  return "服务端返回 " + std::to_string(status) + ": " + std::string(body);
}

std::string classify_stream_error(std::string_view message) {
  if (contains_any(message, {"rate", "429", "拥挤"})) return "当前模型拥挤，请稍后重试";
  if (contains_any(message, {"quota", "insufficient", "额度", "余额"})) {
    return "当前模型额度不足，请更换模型或联系管理员充值";
  }
  return std::string(message);
}

std::string upstream_retry_note(std::string_view text) {
  return "[系统提示] 刚才的模型请求失败（" + std::string(text) +
         "），请忽略该错误，继续完成用户的任务，不要重复已经给出的内容。";
}

bool is_retried_status(int status) {
  constexpr std::array kRetried = {400, 408, 425, 429, 500, 502, 503, 504};
  for (int retried : kRetried) {
    if (status == retried) return true;
  }
  return false;
}

}  // namespace quenlow::services::agent
