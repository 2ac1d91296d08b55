/*
 * Checks that a question stored under a tool id is handed over once: another id finds nothing, the
 * first take gets the responder with its chat and tool name, and a second take comes back empty.
 */
#include "services/permission/permission_responders.h"

#include <gtest/gtest.h>

namespace quenlow::services::permission {
namespace {

TEST(PermissionResponders, HandsEachQuestionOverOnce) {
  PermissionResponders responders;
  auto [sender, receiver] = runtime::oneshot<bool>();
  responders.insert("tool-1", {"chat-1", "Bash", std::move(sender)});
  EXPECT_FALSE(responders.take("other"));
  auto pending = responders.take("tool-1");
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->chat_id, "chat-1");
  EXPECT_EQ(pending->tool_name, "Bash");
  EXPECT_TRUE(pending->responder.send(true));
  EXPECT_FALSE(responders.take("tool-1"));
  // send has already returned, so try_recv must find the answer without waiting.
  auto answer = receiver.try_recv();
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(*answer);
}

}  // namespace
}  // namespace quenlow::services::permission
