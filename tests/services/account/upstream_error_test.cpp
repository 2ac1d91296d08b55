/*
 * Checks, row by row, which text a failed status and its body turn into for the user.
 */
#include "services/account/upstream_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenlow::services::account {
namespace {

struct Case {
  int status;
  std::string body;
  std::string message;
};

TEST(MapUpstreamError, UsesTheBodysErrorTextElseTheStatusText) {
  // A string under error wins over the status text. The object in the 502 row and the number in
  // the 503 row do not count, so the status text is used. Statuses without a text of their own,
  // such as 501, give the number and the raw body.
  const std::vector<Case> cases = {
      {418, R"({"error":"busy"})", "busy"},
      {500, R"({"error":""})", ""},
      {502, R"({"error":{"message":"x"}})", "模型服务暂时不可用，请稍后重试"},
      {400, "", "请求参数有误，请调整消息内容后重试"},
      {401, "", "登录已过期，请重新登录"},
      {403, "", "当前账号无权使用该模型"},
      {404, "", "模型不存在或已下架"},
      {408, "", "请求超时，请稍后重试"},
      {429, "not json", "当前模型拥挤，请稍后重试"},
      {500, "", "模型服务暂时不可用，请稍后重试"},
      {503, R"({"error":5})", "模型服务暂时不可用，请稍后重试"},
      {504, "", "模型服务响应超时，请稍后重试"},
      {501, "plain text", "服务端返回 501: plain text"},
      {402, R"({"error":null})", "服务端返回 402: {\"error\":null}"},
      {425, "", "服务端返回 425: "},
  };
  for (const Case& row : cases) {
    EXPECT_EQ(map_upstream_error(static_cast<std::uint16_t>(row.status), row.body), row.message)
        << row.status << " " << row.body;
  }
}

}  // namespace
}  // namespace quenlow::services::account
