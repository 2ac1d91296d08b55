/*
 * Drives a watch channel, where a sender replaces one current value and receivers wait for a value
 * they have not yet seen. The tests send from the same or another thread, then check what changed
 * returns and whether has_changed still reports something unseen. Waits that bring no value end in
 * a RecvError for cancellation, deadline or a gone sender.
 */
#include "support/runtime/watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/wait_limit.h"

namespace quenlow::runtime {
namespace {

using namespace std::chrono_literals;

TEST(WatchTest, LatestValueWins) {
  auto [sender, receiver] = watch<int>(0);
  EXPECT_FALSE(receiver.has_changed());
  sender.send(1);
  // Sends overwrite one another instead of queueing: 1 and 2 are never delivered, and a single
  // changed call returns 3 and clears the change.
  sender.send(2);
  sender.send(3);
  EXPECT_TRUE(receiver.has_changed());
  auto result = receiver.changed(CancellationToken());
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 3);
  EXPECT_FALSE(receiver.has_changed());
}

TEST(WatchTest, ChangedWaitsForTheNextSend) {
  auto [sender, receiver] = watch<std::string>("idle");
  std::thread writer([tx = std::move(sender)]() mutable {
    std::this_thread::sleep_for(30ms);
    tx.send("running");
    // The thread owns the sender, so staying alive after the send makes the wake-up come from the
    // value and not from the channel closing.
    std::this_thread::sleep_for(100ms);
  });
  auto result = receiver.changed(CancellationToken());
  writer.join();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "running");
}

TEST(WatchTest, EveryReceiverSeesTheChange) {
  auto [sender, first] = watch<int>(0);
  auto second = sender.subscribe();
  // A copied receiver keeps its own seen mark: first reading 5 does not use up the change for
  // copy.
  auto copy = first;
  sender.send(5);
  EXPECT_EQ(*first.changed(), 5);
  EXPECT_EQ(*second.changed(), 5);
  EXPECT_EQ(*copy.changed(), 5);
}

TEST(WatchTest, SubscribeAfterSendSeesCurrentValueAsSeen) {
  auto [sender, receiver] = watch<int>(0);
  sender.send(4);
  auto late = sender.subscribe();
  EXPECT_FALSE(late.has_changed());
  EXPECT_EQ(late.get(), 4);
  EXPECT_EQ(sender.get(), 4);
}

TEST(WatchTest, GetDoesNotMarkSeenButGetAndUpdateDoes) {
  auto [sender, receiver] = watch<int>(0);
  sender.send(1);
  EXPECT_EQ(receiver.get(), 1);
  EXPECT_TRUE(receiver.has_changed());
  EXPECT_EQ(receiver.get_and_update(), 1);
  EXPECT_FALSE(receiver.has_changed());
}

TEST(WatchTest, CancelEndsTheWaitPromptly) {
  auto [sender, receiver] = watch<int>(0);
  CancellationToken token;
  std::thread canceller([&] {
    std::this_thread::sleep_for(30ms);
    token.cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto result = receiver.changed(token);
  canceller.join();
  EXPECT_EQ(result.error(), RecvError::kCancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kWaitLimit);
}

TEST(WatchTest, DeadlineEndsTheWait) {
  auto [sender, receiver] = watch<int>(0);
  auto result =
      receiver.changed_until(std::chrono::steady_clock::now() + 30ms, CancellationToken());
  EXPECT_EQ(result.error(), RecvError::kTimedOut);
}

TEST(WatchTest, DroppedSenderClosesAfterTheLastUnseenValue) {
  auto [sender, receiver] = watch<int>(0);
  sender.send(8);
  { auto gone = std::move(sender); }
  // The moved-to sender died at the closing brace above. The unseen 8 still comes out first, the
  // next wait reports kClosed, and get keeps answering 8.
  EXPECT_EQ(*receiver.changed(), 8);
  EXPECT_EQ(receiver.changed().error(), RecvError::kClosed);
  EXPECT_EQ(receiver.get(), 8);
}

}  // namespace
}  // namespace quenlow::runtime
