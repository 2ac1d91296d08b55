/*
 * Checks a channel that carries a single value between two threads. A table of cases covers the
 * blocking waits: a peer thread sends, drops its sender or stays silent, while a token or a
 * deadline may end the wait instead. The other tests stay on one thread and follow ownership: who
 * destroys a value that is not read, and what moving a sender does to both of its channels.
 */
#include "support/runtime/oneshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "support/wait_limit.h"

namespace quenlow::runtime {
namespace {

using namespace std::chrono_literals;

TEST(OneshotTest, ValueCrossesThreads) {
  auto [sender, receiver] = oneshot<std::string>();
  std::thread producer([tx = std::move(sender)]() mutable {
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(tx.send("answer"));
  });
  auto result = receiver.recv(CancellationToken());
  producer.join();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "answer");
}

// How the other side behaves while the receiver waits.
enum class Peer { kSendsLater, kDropsLater, kStaysSilent };

// One row of the table: what happens 30 ms into the wait, how the receiver waits, and how that has
// to end.
struct WaitCase {
  const char* name;
  Peer peer;
  bool cancel_later;
  // A value selects recv_for, nullopt the recv without a deadline.
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<RecvError> expected_error;  // nullopt: the value 7 arrives
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be printed as
// raw bytes.
void PrintTo(const WaitCase& row, std::ostream* out) {
  *out << row.name;
}

class OneshotWaitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(OneshotWaitTest, EndsWithTheExpectedOutcome) {
  const auto& row = GetParam();
  auto [sender, receiver] = oneshot<int>();
  CancellationToken token;
  std::promise<void> wait_over;
  // The thread owns the sender, so the peer alone decides when it goes away. References to row and
  // token stay valid because the test joins the thread before it returns.
  std::thread peer([&, tx = std::move(sender), over = wait_over.get_future()]() mutable {
    std::this_thread::sleep_for(30ms);
    if (row.cancel_later) token.cancel();
    if (row.peer == Peer::kSendsLater) tx.send(7);
    if (row.peer == Peer::kDropsLater) {
      // The local dies at the closing brace, which drops the sender here.
      auto dropped = std::move(tx);
    }
    // kStaysSilent keeps the sender until the wait is over.
    if (row.peer == Peer::kStaysSilent) over.wait();
  });
  auto start = std::chrono::steady_clock::now();
  auto result = row.timeout ? receiver.recv_for(*row.timeout, token) : receiver.recv(token);
  auto waited = std::chrono::steady_clock::now() - start;
  // Must come before the join: a silent peer waits for this promise, and joining first would
  // deadlock.
  wait_over.set_value();
  peer.join();
  // The peer is joined by now, so a failed ASSERT can return early without destroying a joinable
  // thread, which would end the program.
  if (row.expected_error) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(to_string(result.error()), to_string(*row.expected_error));
  } else {
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 7);
  }
  // The outcome tells which event ended the wait (the peer acts at 30 ms and holds a silent
  // sender until the wait is over; deadlines lie far beyond), so only a deadline's end is timed.
  if (row.expected_error == RecvError::kTimedOut) {
    EXPECT_GE(waited, *row.timeout);
  }
}

// The last argument makes each row's name part of the test name, so names must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, OneshotWaitTest,
    ::testing::Values(
        WaitCase{"sent", Peer::kSendsLater, false, std::nullopt, std::nullopt},
        WaitCase{"sent_within_deadline", Peer::kSendsLater, false, kWaitLimit, std::nullopt},
        WaitCase{"sender_dropped", Peer::kDropsLater, false, std::nullopt, RecvError::kClosed},
        WaitCase{"cancelled", Peer::kStaysSilent, true, std::nullopt, RecvError::kCancelled},
        WaitCase{"cancelled_before_deadline", Peer::kStaysSilent, true, kWaitLimit,
                 RecvError::kCancelled},
        WaitCase{"deadline", Peer::kStaysSilent, false, 50ms, RecvError::kTimedOut}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(OneshotTest, ValueSentBeforeCancelStillArrives) {
  auto [sender, receiver] = oneshot<int>();
  CancellationToken token;
  sender.send(3);
  token.cancel();
  // Value and cancel are both in place before the call, and the value wins.
  auto result = receiver.recv(token);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 3);
}

TEST(OneshotTest, TryRecvReportsEmptyThenValueThenClosed) {
  auto [sender, receiver] = oneshot<int>();
  // Empty means that a value may still come, since the sender is alive. Once the value has been
  // taken none can follow, and the answer changes to closed.
  EXPECT_EQ(receiver.try_recv().error(), RecvError::kEmpty);
  sender.send(5);
  auto first = receiver.try_recv();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, 5);
  EXPECT_EQ(receiver.try_recv().error(), RecvError::kClosed);
  EXPECT_EQ(receiver.recv().error(), RecvError::kClosed);
}

TEST(OneshotTest, SendsOnlyOnce) {
  auto [sender, receiver] = oneshot<int>();
  EXPECT_FALSE(sender.is_closed());
  EXPECT_TRUE(sender.send(1));
  EXPECT_TRUE(sender.is_closed());
  EXPECT_FALSE(sender.send(2));
  EXPECT_EQ(*receiver.recv(), 1);
}

TEST(OneshotTest, SendToDroppedReceiverFailsAndDropsTheValue) {
  auto [sender, receiver] = oneshot<std::shared_ptr<int>>();
  { auto gone = std::move(receiver); }
  EXPECT_TRUE(sender.is_closed());
  auto value = std::make_shared<int>(1);
  std::weak_ptr<int> weak = value;
  // A refused send does not hand the value back: it is destroyed by the time the weak pointer is
  // looked at.
  EXPECT_FALSE(sender.send(std::move(value)));
  EXPECT_TRUE(weak.expired());
}

TEST(OneshotTest, UnreadValueIsDestroyedWithTheReceiver) {
  auto [sender, receiver] = oneshot<std::shared_ptr<int>>();
  auto value = std::make_shared<int>(1);
  std::weak_ptr<int> weak = value;
  // The unread value now belongs to the channel, so dropping the receiver has to free it although
  // the sender still exists.
  sender.send(std::move(value));
  { auto gone = std::move(receiver); }
  EXPECT_TRUE(weak.expired());
}

TEST(OneshotTest, MovedSenderStillDelivers) {
  auto [sender, receiver] = oneshot<int>();
  OneshotSender<int> moved;
  moved = std::move(sender);
  EXPECT_FALSE(sender.send(1));  // NOLINT(bugprone-use-after-move): the moved-from handle is empty
  EXPECT_TRUE(moved.send(2));
  EXPECT_EQ(*receiver.recv(), 2);
}

TEST(OneshotTest, MoveAssigningOverASenderDropsIt) {
  auto [first_tx, first_rx] = oneshot<int>();
  auto [second_tx, second_rx] = oneshot<int>();
  // The assignment gives up the first channel, as if its sender had been dropped, and first_tx now
  // feeds second_rx: the 9 arrives there.
  first_tx = std::move(second_tx);
  EXPECT_EQ(first_rx.recv().error(), RecvError::kClosed);
  first_tx.send(9);
  EXPECT_EQ(*second_rx.recv(), 9);
}

}  // namespace
}  // namespace quenlow::runtime
