/*
 * Checks how a task's JSON payload is read into a TaskPayload and turned into the text of a run,
 * and how claims in SchedulerState behave across scopes, exceptions and threads. In the cases here
 * a wrongly typed member does not fail the read: it falls back to an absent value, an empty text
 * or an empty list.
 */
#include "services/scheduler/task_payload.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "services/scheduler/scheduler_state.h"
#include "support/json/json.h"

namespace quenlow::services::scheduler {
namespace {

TEST(TaskPayload, ReadsMembersOfTheirTypeOnly) {
  const auto payload = read_task_payload(
      json::parse(R"({"kind":"agentTurn","message":"msg","model":7,"workDir":"/w",)"
                  R"("contextFiles":["a",1,null,"b"],"contextDirs":"d"})"));
  EXPECT_EQ(payload.message, "msg");
  EXPECT_EQ(payload.model, std::nullopt);
  EXPECT_EQ(payload.work_dir, "/w");
  // Lists are filtered item by item, so 1 and null drop out while "a" and "b" keep their order.
  EXPECT_EQ(payload.context_files, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(payload.context_dirs.empty());
}

TEST(TaskPayload, NonObjectsAndMissingMessageAreEmpty) {
  EXPECT_EQ(read_task_payload(json::parse("null")).message, "");
  EXPECT_EQ(read_task_payload(json::parse(R"({"message":["x"]})")).message, "");
}

TEST(TaskPayload, RunTextPutsFilesThenFoldersThenTheMessage) {
  TaskPayload payload;
  payload.message = " msg\n";
  payload.context_files = {"a"};
  payload.context_dirs = {"d"};
  EXPECT_EQ(run_text(payload), "@[file:a]\n@[folder:d]\n msg\n");
  EXPECT_EQ(run_text(TaskPayload{}), "");
}

TEST(SchedulerState, OneClaimPerTaskReleasedOnScopeExit) {
  SchedulerState state;
  {
    auto claim = RunClaim::try_take(state, "t1");
    ASSERT_TRUE(claim);
    EXPECT_TRUE(state.is_running("t1"));
    EXPECT_FALSE(RunClaim::try_take(state, "t1"));
    // This claim is a temporary destroyed at the end of the statement, so "t2" is free again on
    // the next line.
    EXPECT_TRUE(RunClaim::try_take(state, "t2"));
    EXPECT_FALSE(state.is_running("t2"));
  }
  EXPECT_FALSE(state.is_running("t1"));
  try {
    auto claim = RunClaim::try_take(state, "t3");
    throw std::runtime_error("runner failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(state.is_running("t3"));
}

TEST(SchedulerState, ConcurrentClaimsLetOneWin) {
  SchedulerState state;
  std::atomic<int> wins{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      // The winner does not release, so even threads that run one after another give one win and
      // seven refusals.
      if (state.try_claim("same")) ++wins;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wins.load(), 1);
}

}  // namespace
}  // namespace quenlow::services::scheduler
