/*
 * Pure text and number tests that turn a failed model request into a user-facing message, a note
 * for the model and a retry decision.
 */
#include "services/agent/loop/upstream_error.h"

#include <array>

namespace quenlow::services::agent {
namespace {

bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) {
  for (std::string_view needle : needles) {
    if (text.find(needle) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::string classify_stream_error(std::string_view message) {
  // Crowding is tested before quota, so a message holding both "429" and "quota" is reported as
  // crowded.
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
  // The list is exact, not a range: 500 is retried, 501 and 401 are not.
  constexpr std::array kRetried = {400, 408, 425, 429, 500, 502, 503, 504};
  for (int retried : kRetried) {
    if (status == retried) return true;
  }
  return false;
}

}  // namespace quenlow::services::agent
