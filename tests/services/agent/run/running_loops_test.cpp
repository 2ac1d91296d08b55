#include "services/agent/run/running_loops.h"

#include <gtest/gtest.h>

namespace quenlow::services::agent {
namespace {

TEST(RunningLoops, RemovesOnlyTheRunsOwnEntry) {
  RunningLoops loops;
  // Entries that own different objects.
  auto first = RunningLoops::Entry(std::make_shared<int>(1), static_cast<AgentState*>(nullptr));
  auto second = RunningLoops::Entry(std::make_shared<int>(2), static_cast<AgentState*>(nullptr));
  loops.insert("chat", first);
  loops.insert("chat", second);
  EXPECT_FALSE(loops.remove_if_same("chat", first));
  EXPECT_TRUE(loops.remove_if_same("chat", second));
  EXPECT_EQ(loops.find("chat"), nullptr);
}

}  // namespace
}  // namespace quenlow::services::agent
