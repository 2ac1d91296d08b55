/*
 * Checks a queue with many senders and one receiver: order, closing, cancellation and deadlines.
 * Copies of a sender each keep the channel open, and the receiver sees the end once the last is
 * gone and the queue is drained. Tests drop a handle early by moving it into a local of a small
 * block.
 */
#include "support/runtime/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "support/wait_limit.h"

namespace quenlow::runtime {
namespace {

using namespace std::chrono_literals;

TEST(ChannelTest, DeliversInOrder) {
  auto [tx, rx] = channel<int>();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(tx.send(i));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rx.try_recv(), i);
  EXPECT_EQ(rx.try_recv(), std::nullopt);
}

TEST(ChannelTest, ManyProducersLoseNothingAndKeepEachOnesOrder) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 1000;
  auto [tx, rx] = channel<std::pair<int, int>>();
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    // Each thread owns a copy of the sender, so the channel stays open until the last producer is
    // done.
    producers.emplace_back([sender = tx, p] {
      for (int i = 0; i < kPerProducer; ++i) sender.send({p, i});
    });
  }
  { auto last = std::move(tx); }
  std::vector<int> next(kProducers, 0);
  int received = 0;
  // The token is never cancelled, so nullopt can only mean that no sender is left and the queue is
  // empty. Were tx still held here, the loop would not end.
  while (auto item = rx.recv(CancellationToken())) {
    // Producers may interleave freely, so the expected number is kept for each one separately.
    EXPECT_EQ(item->second, next[item->first]);
    next[item->first] = item->second + 1;
    ++received;
  }
  for (auto& producer : producers) producer.join();
  EXPECT_EQ(received, kProducers * kPerProducer);
}

TEST(ChannelTest, RecvEndsWhenAllSendersAreGoneAfterDraining) {
  auto [tx, rx] = channel<int>();
  auto copy = tx;
  tx.send(1);
  { auto gone = std::move(tx); }
  EXPECT_FALSE(rx.is_closed());
  std::thread closer([c = std::move(copy)]() mutable {
    std::this_thread::sleep_for(30ms);
    auto gone = std::move(c);
  });
  // The queued 1 is there at once; the next call has to wait until the closer drops the last
  // sender.
  EXPECT_EQ(rx.recv(CancellationToken()), 1);
  EXPECT_EQ(rx.recv(CancellationToken()), std::nullopt);
  closer.join();
  EXPECT_TRUE(rx.is_closed());
}

TEST(ChannelTest, CancelEndsTheWaitPromptly) {
  auto [tx, rx] = channel<int>();
  CancellationToken token;
  std::thread canceller([&] {
    std::this_thread::sleep_for(30ms);
    token.cancel();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rx.recv(token), std::nullopt);
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, kWaitLimit);
  // Cancelling ended one wait, not the channel, which still carries the 2 below.
  EXPECT_FALSE(rx.is_closed());
  tx.send(2);
  EXPECT_EQ(rx.try_recv(), 2);
}

TEST(ChannelTest, QueuedValueWinsOverCancellation) {
  auto [tx, rx] = channel<int>();
  CancellationToken token;
  token.cancel();
  tx.send(4);
  // The queue goes before the token: 4 comes out despite the cancel, and only the empty queue
  // yields nullopt.
  EXPECT_EQ(rx.recv(token), 4);
  EXPECT_EQ(rx.recv(token), std::nullopt);
}

TEST(ChannelTest, DeadlineEndsTheWait) {
  auto [tx, rx] = channel<int>();
  EXPECT_EQ(rx.recv_until(std::chrono::steady_clock::now() + 30ms, CancellationToken()),
            std::nullopt);
}

TEST(ChannelTest, SendFailsOnceTheReceiverIsGoneAndQueuedValuesAreDropped) {
  auto [tx, rx] = channel<std::shared_ptr<int>>();
  auto value = std::make_shared<int>(1);
  std::weak_ptr<int> weak = value;
  // Moved in, so the queue has the last strong reference and the weak pointer shows when the value
  // dies.
  tx.send(std::move(value));
  EXPECT_FALSE(tx.is_closed());
  { auto gone = std::move(rx); }
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(tx.is_closed());
  EXPECT_FALSE(tx.send(std::make_shared<int>(2)));
}

TEST(ChannelTest, AssigningSendersKeepsTheCountRight) {
  auto [tx, rx] = channel<int>();
  auto [other_tx, other_rx] = channel<int>();
  ChannelSender<int> holder = tx;
  holder = other_tx;  // releases its hold on the first channel
  { auto gone = std::move(tx); }
  // Both holds are gone now: tx by the move, holder by the assignment.
  EXPECT_TRUE(rx.is_closed());
  EXPECT_EQ(rx.recv(), std::nullopt);
  { auto gone = std::move(other_tx); }
  EXPECT_FALSE(other_rx.is_closed());
  holder.send(3);
  EXPECT_EQ(other_rx.recv(), 3);
}

}  // namespace
}  // namespace quenlow::runtime
