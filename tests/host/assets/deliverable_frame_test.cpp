#include "host/assets/deliverable_frame.h"

#include <gtest/gtest.h>

#include <string>

namespace quenlow::host::assets {
namespace {

TEST(DeliverableFrame, ThePolicySandboxesIntoAnOpaqueOriginWithInlineScriptsAndNoConnections) {
  const std::string policy(deliverable_frame_policy());
  EXPECT_EQ(policy.rfind("sandbox allow-scripts; ", 0), 0u) << policy;
  for (const char* absent : {"allow-same-origin", "allow-top-navigation", "allow-popups",
                             "allow-forms", "'self'", "connect-src", "*"}) {
    EXPECT_EQ(policy.find(absent), std::string::npos) << absent;
  }
  // Images, media and fonts carry nothing out: no address of their own.
  for (const char* present :
       {"default-src 'none'", "script-src 'unsafe-inline'", "img-src data: blob:;",
        "media-src data: blob:;", "font-src data: blob:;", "object-src 'none'", "base-uri 'none'",
        "form-action 'none'"}) {
    EXPECT_NE(policy.find(present), std::string::npos) << present;
  }
}

TEST(DeliverableFrame, TheDocumentLoadsNothingAndTakesItsHtmlFromItsParentOnly) {
  const std::string document(deliverable_frame_document());
  EXPECT_EQ(document.find("src="), std::string::npos);
  EXPECT_EQ(document.find("__QUENLOW__"), std::string::npos);
  EXPECT_NE(document.find("e.source!==parent"), std::string::npos);
  EXPECT_NE(document.find("document.write(e.data.quenlowDeliverable)"), std::string::npos);
  // The window the deliverable's scripts get has no peer connection left to make.
  const std::size_t deleted =
      document.find("delete window.RTCPeerConnection;delete window.webkitRTCPeerConnection;");
  ASSERT_NE(deleted, std::string::npos);
  EXPECT_LT(deleted, document.find("addEventListener"));
  const auto headers = deliverable_frame_headers();
  ASSERT_EQ(headers.size(), 4u);
  EXPECT_EQ(headers[0],
            (std::pair<std::string, std::string>{"Content-Type", "text/html; charset=utf-8"}));
  EXPECT_EQ(headers[1].second, deliverable_frame_policy());
  // An empty list: not even the frame's own origin.
  EXPECT_EQ(headers[2], (std::pair<std::string, std::string>{"Connection-Allowlist", "()"}));
  EXPECT_EQ(headers[3], (std::pair<std::string, std::string>{"Cache-Control", "no-store"}));
}

}  // namespace
}  // namespace quenlow::host::assets
