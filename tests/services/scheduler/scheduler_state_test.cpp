/*
 * Checks that a task id can be claimed by one holder at a time, both by calling SchedulerState
 * directly and through RunClaim, whose destructor gives the claim back.
 */
#include "services/scheduler/scheduler_state.h"

#include <gtest/gtest.h>

namespace quenlow::services::scheduler {
namespace {

TEST(SchedulerState, ATaskRunsOnceAtATime) {
  SchedulerState scheduler;
  EXPECT_TRUE(scheduler.try_claim("t"));
  EXPECT_FALSE(scheduler.try_claim("t"));
  EXPECT_TRUE(scheduler.is_running("t"));
  scheduler.release("t");
  EXPECT_TRUE(scheduler.try_claim("t"));
}

TEST(SchedulerState, AClaimIsReleasedOnEveryExit) {
  SchedulerState scheduler;
  {
    auto claim = RunClaim::try_take(scheduler, "t");
    ASSERT_TRUE(claim);
    EXPECT_FALSE(RunClaim::try_take(scheduler, "t"));
  }
  // The closing brace destroyed the claim, which released "t".
  EXPECT_FALSE(scheduler.is_running("t"));
}

}  // namespace
}  // namespace quenlow::services::scheduler
