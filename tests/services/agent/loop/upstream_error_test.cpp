/*
 * Pins which HTTP statuses count as worth retrying and the exact wording of the note built around
 * an upstream error.
 */
#include "services/agent/loop/upstream_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenlow::services::agent {
namespace {

TEST(IsRetriedStatus, RetriesTheTransientStatusesOnly) {
  for (int status : {400, 408, 425, 429, 500, 502, 503, 504}) {
    EXPECT_TRUE(is_retried_status(status)) << status;
  }
  // 409 and 501 fail although 408 and 500 pass, so no range fits.
  for (int status : {401, 403, 404, 409, 501, 505, 200}) {
    EXPECT_FALSE(is_retried_status(status)) << status;
  }
}

TEST(UpstreamRetryNote, CarriesTheText) {
  EXPECT_EQ(upstream_retry_note("busy"),
            "[系统提示] 刚才的模型请求失败（busy），请忽略该错误，继续完成用户的任务，"
            "不要重复已经给出的内容。");
}

}  // namespace
}  // namespace quenlow::services::agent
