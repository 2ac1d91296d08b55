/*
 * Checks how a caught exception becomes the failure text of a run, or no text at all when the run
 * was cancelled.
 */
#include "services/agent/loop/http_failure.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "services/account/account_client.h"
#include "support/http/error.h"

namespace quenlow::services::agent {
namespace {

TEST(FailureText, CancellationsInterruptAndEverythingElseFails) {
  const runtime::CancellationToken live;
  runtime::CancellationToken fired;
  // A fired token outranks the kind of error: the same reset gives a text with the live token and
  // nullopt with this one.
  fired.cancel();
  const http::Error reset(http::ErrorKind::kTransport, "reset");
  const http::Error cancelled(http::ErrorKind::kCancelled, "cancelled");
  using Kind = account::AccountError::Kind;
  EXPECT_EQ(failure_text(reset, live, "Stream read error: "), "Stream read error: reset");
  EXPECT_EQ(failure_text(reset, fired, "Stream read error: "), std::nullopt);
  EXPECT_EQ(failure_text(cancelled, live), std::nullopt);
  EXPECT_EQ(failure_text(account::AccountError(Kind::kCancelled, "x"), live), std::nullopt);
  // Without a prefix argument the message is passed on unchanged.
  EXPECT_EQ(failure_text(account::AccountError(Kind::kSend, "请求服务端失败: refused"), live),
            "请求服务端失败: refused");
  EXPECT_EQ(failure_text(std::runtime_error("other"), live, "p: "), "p: other");
}

}  // namespace
}  // namespace quenlow::services::agent
