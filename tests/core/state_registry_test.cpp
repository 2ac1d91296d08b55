/*
 * Checks that the registry keeps one object per type: manage accepts the first AccountSession and
 * returns false for a second, get goes on returning the first, and a type that was not managed
 * gives null.
 */
#include "core/state_registry.h"

#include <gtest/gtest.h>

#include "services/account/account_session.h"
#include "services/scheduler/scheduler_state.h"

namespace quenlow::core {
namespace {

using services::account::AccountSession;
using services::scheduler::SchedulerState;

TEST(StateRegistry, KeepsTheFirstObjectOfEachType) {
  StateRegistry registry;
  EXPECT_EQ(registry.get<AccountSession>(), nullptr);
  auto first = std::make_shared<AccountSession>();
  EXPECT_TRUE(registry.manage(first));
  EXPECT_FALSE(registry.manage(std::make_shared<AccountSession>()));
  EXPECT_EQ(registry.get<AccountSession>(), first);
  EXPECT_EQ(registry.get<SchedulerState>(), nullptr);
}

}  // namespace
}  // namespace quenlow::core
