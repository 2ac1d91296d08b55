/*
 * Checks the small shared objects that hold the program's state: a registry with one object per
 * type, a run flag held through a claim, pending permission questions and the scheduler's running
 * tasks. In each, a second taker is refused: until the first lets go for the flag and the tasks,
 * for good for a registered type or a question already handed over.
 */
#include <gtest/gtest.h>

#include "app/state/indexer_state.h"
#include "app/state/permission_responders.h"
#include "app/state/registry.h"
#include "app/state/scheduler_state.h"
#include "services/account/account_session.h"

namespace quenlow::app {
namespace {

using services::account::AccountSession;

TEST(StateRegistry, KeepsTheFirstObjectOfEachType) {
  StateRegistry registry;
  EXPECT_EQ(registry.get<AccountSession>(), nullptr);
  auto first = std::make_shared<AccountSession>();
  EXPECT_TRUE(registry.manage(first));
  EXPECT_FALSE(registry.manage(std::make_shared<AccountSession>()));
  EXPECT_EQ(registry.get<AccountSession>(), first);
  EXPECT_EQ(registry.get<SchedulerState>(), nullptr);
}

TEST(RunFlag, OneClaimAtATimeReleasedOnEveryExit) {
  IndexerState indexer;
  {
    auto claim = indexer.try_claim();
    ASSERT_TRUE(claim);
    EXPECT_TRUE(indexer.running());
    EXPECT_FALSE(indexer.try_claim());
    // Moving passes the claim on; the original and the new holder both end with this block, and
    // the flag must be free after it.
    auto moved = std::move(*claim);
  }
  EXPECT_FALSE(indexer.running());
  try {
    auto claim = indexer.try_claim();
    // Unwinding destroys the claim, so a failed run does not block the next one.
    throw std::runtime_error("index failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(indexer.try_claim());
}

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
  auto answer = receiver.try_recv();
  // Arrival is checked apart from the value, because false would be a valid answer too.
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(*answer);
}

TEST(SchedulerState, ATaskRunsOnceAtATime) {
  SchedulerState scheduler;
  EXPECT_TRUE(scheduler.try_start("t"));
  EXPECT_FALSE(scheduler.try_start("t"));
  EXPECT_TRUE(scheduler.is_running("t"));
  scheduler.finish("t");
  EXPECT_TRUE(scheduler.try_start("t"));
}

}  // namespace
}  // namespace quenlow::app
