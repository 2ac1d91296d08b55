/*
 * Pins down how cancellation tokens share and pass on their state. Copies stand for one flag, a
 * parent's cancel reaches its descendants while a child's cancel stays below the parent, and
 * on_cancel ties a callback to a registration that must be kept alive. The last tests hold the
 * same rules against threads that cancel or make children at the same time.
 */
#include "support/runtime/cancellation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace quenlow::runtime {
namespace {

TEST(CancellationTokenTest, CopiesShareOneFlag) {
  CancellationToken token;
  CancellationToken copy = token;
  EXPECT_FALSE(copy.is_cancelled());
  token.cancel();
  EXPECT_TRUE(copy.is_cancelled());
  EXPECT_TRUE(copy.same_as(token));
  // Two tokens made separately are never the same, even though both are in the same uncancelled
  // state.
  EXPECT_FALSE(CancellationToken().same_as(token));
}

TEST(CancellationTokenTest, ParentCancelReachesChildrenAndGrandchildren) {
  CancellationToken root;
  auto child = root.child();
  auto grandchild = child.child();
  EXPECT_FALSE(grandchild.is_cancelled());
  root.cancel();
  EXPECT_TRUE(child.is_cancelled());
  EXPECT_TRUE(grandchild.is_cancelled());
}

TEST(CancellationTokenTest, ChildCancelLeavesParentAndSiblingsAlone) {
  CancellationToken root;
  auto first = root.child();
  auto second = root.child();
  first.cancel();
  EXPECT_TRUE(first.is_cancelled());
  EXPECT_FALSE(root.is_cancelled());
  EXPECT_FALSE(second.is_cancelled());
}

TEST(CancellationTokenTest, ChildOfCancelledParentStartsCancelled) {
  CancellationToken root;
  root.cancel();
  // The cancel came before this child existed and will not come again, so the child has to take
  // over the state when it is made.
  EXPECT_TRUE(root.child().is_cancelled());
}

TEST(CancellationTokenTest, ChildKeepsWorkingAfterOtherParentHandlesAreGone) {
  CancellationToken child;
  CancellationToken keeper;
  {
    CancellationToken root;
    child = root.child();
    // The copy keeps the parent's flag in use after the block; only the handle named root goes
    // away.
    keeper = root;
  }
  EXPECT_FALSE(child.is_cancelled());
  keeper.cancel();
  EXPECT_TRUE(child.is_cancelled());
}

TEST(CancellationTokenTest, DroppedChildDoesNotDisturbParent) {
  CancellationToken root;
  // Each child dies at the end of its statement, so the later cancel must cope with 100 children
  // that are gone.
  for (int i = 0; i < 100; ++i) (void)root.child();
  int calls = 0;
  // Held in a variable because destroying the registration withdraws the callback.
  auto registration = root.on_cancel([&] { ++calls; });
  root.cancel();
  EXPECT_EQ(calls, 1);
}

TEST(CancellationTokenTest, OnCancelRunsOnceEvenWhenCancelledTwice) {
  CancellationToken token;
  int calls = 0;
  auto registration = token.on_cancel([&] { ++calls; });
  EXPECT_EQ(calls, 0);
  token.cancel();
  token.cancel();
  EXPECT_EQ(calls, 1);
}

TEST(CancellationTokenTest, OnCancelRunsAtOnceWhenAlreadyCancelled) {
  CancellationToken token;
  token.cancel();
  int calls = 0;
  auto registration = token.on_cancel([&] { ++calls; });
  EXPECT_EQ(calls, 1);
}

TEST(CancellationTokenTest, DestroyedRegistrationIsNotCalled) {
  CancellationToken token;
  int calls = 0;
  {
    auto registration = token.on_cancel([&] { ++calls; });
  }
  token.cancel();
  EXPECT_EQ(calls, 0);
}

TEST(CancellationTokenTest, OnCancelOfChildRunsWhenParentIsCancelled) {
  CancellationToken root;
  auto child = root.child();
  int calls = 0;
  auto registration = child.on_cancel([&] { ++calls; });
  root.cancel();
  EXPECT_EQ(calls, 1);
}

TEST(CancellationTokenTest, ConcurrentCancelsRunCallbackOnce) {
  CancellationToken root;
  auto child = root.child();
  std::atomic<int> calls{0};
  auto registration = child.on_cancel([&] { ++calls; });
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // Even numbers cancel the parent and odd ones the child, so four threads on each path race for
    // the same callback.
    threads.emplace_back([&, i] { i % 2 == 0 ? root.cancel() : child.cancel(); });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(calls.load(), 1);
}

TEST(CancellationTokenTest, ChildrenMadeWhileParentIsCancelledAreAllCancelled) {
  CancellationToken root;
  std::vector<CancellationToken> children(200);
  std::thread maker([&] {
    // The cancel lands at an unknown point of this loop. Children made before it must be reached
    // by it and those made after it must start cancelled; one that fell between the two would stay
    // uncancelled.
    for (auto& child : children) child = root.child();
  });
  root.cancel();
  maker.join();
  for (const auto& child : children) EXPECT_TRUE(child.is_cancelled());
}

TEST(CancellationTokenTest, StopTokenFollowsTheFlag) {
  CancellationToken root;
  auto child = root.child();
  auto stop = child.stop_token();
  EXPECT_FALSE(stop.stop_requested());
  root.cancel();
  EXPECT_TRUE(stop.stop_requested());
}

}  // namespace
}  // namespace quenlow::runtime
