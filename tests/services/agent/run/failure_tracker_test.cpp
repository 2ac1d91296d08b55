/*
 * Checks the guard that ends a run when the same call keeps failing. record returns true while the
 * run may go on and false when a signature would reach its fifth failure within the window of
 * recent failures. The signature functions build the strings it counts.
 */
#include "services/agent/run/failure_tracker.h"

#include <gtest/gtest.h>

#include <string>

namespace quenlow::services::agent {
namespace {

// `count` failures with signatures no other failure shares.
void record_others(RepeatedFailureTracker& tracker, int count) {
  // An ASSERT in a helper leaves only the helper, not the test that called it.
  for (int i = 0; i < count; ++i) ASSERT_TRUE(tracker.record("other:" + std::to_string(i)));
}

TEST(RepeatedFailureTracker, TheFifthOfASignatureEndsAndIsNotRecorded) {
  RepeatedFailureTracker tracker;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(tracker.record("Read:{}"));
  EXPECT_FALSE(tracker.record("Read:{}"));
  // The refused failure was not stored, so asking again gives the same answer and the size stays
  // at 4.
  EXPECT_FALSE(tracker.record("Read:{}"));
  EXPECT_EQ(tracker.size(), 4U);
  EXPECT_TRUE(tracker.record("Read:{\"a\":1}"));
}

TEST(RepeatedFailureTracker, OnlyTheLastTwentyFiveFailuresCount) {
  RepeatedFailureTracker within;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(within.record("x"));
  // 4 + 21 = 25 entries, so all four "x" are still counted and the next one is the fifth.
  record_others(within, 21);
  EXPECT_FALSE(within.record("x"));

  RepeatedFailureTracker beyond;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(beyond.record("x"));
  record_others(beyond, 22);  // the first "x" has left the window
  // After 26 records three "x" remain, so this one is only the fourth.
  EXPECT_TRUE(beyond.record("x"));
  EXPECT_EQ(beyond.size(), RepeatedFailureTracker::kWindow);
}

TEST(RepeatedFailureTracker, RefusalsAndFailuresHaveTheirOwnSignatures) {
  EXPECT_EQ(failure_signature("Bash", R"({"command":"rm x"})"), R"(Bash:{"command":"rm x"})");
  // The prefix keeps a refusal from counting towards failures of the same call. The arguments are
  // used as written, including the space after the colon.
  EXPECT_EQ(refusal_signature("Bash", R"({"command": "rm x"})"),
            R"(denied:Bash:{"command": "rm x"})");
}

}  // namespace
}  // namespace quenlow::services::agent
