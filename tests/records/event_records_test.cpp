/*
 * Checks the name and payload text under which event records are sent. sent_as() passes a record
 * through the free emit() to a Recorder and returns what arrived, so a table row can compare name
 * and JSON together. A second test uses a real EventEmitter and shows that a throwing or unset
 * function does not disturb the sender.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/app_events.h"
#include "records/event_sink.h"
#include "records/run_events.h"
#include "support/json/io.h"

namespace quenlow::records {
namespace {

struct Sent {
  std::string name;
  std::string payload;
};

// An emitter that keeps what it was given.
class Recorder {
 public:
  void emit(std::string_view name, std::string_view payload) {
    // Copies both views, because the text they refer to may be gone once the call returns.
    sent.push_back({std::string(name), std::string(payload)});
  }
  std::vector<Sent> sent;
};

template <class E>
Sent sent_as(const E& event) {
  Recorder out;
  emit(out, event);
  // at() throws when nothing was sent, so that case fails the test instead of reading past an
  // empty vector.
  return out.sent.at(0);
}

TEST(EventRecords, EachIsSentUnderItsNameWithItsKeysInOrder) {
  const std::vector<std::pair<Sent, Sent>> rows = {
      {sent_as(InterruptedEvent{"c1"}), {"agent:interrupted", R"({"chat_id":"c1"})"}},
      {sent_as(BudgetExceededEvent{100.0, "c1", 120.5}),
       {"agent:budget_exceeded", R"({"budget":100.0,"chat_id":"c1","spent":120.5})"}},
      {sent_as(ContextUsageEvent{"c1", 43.0, 110000, 256000}),
       {"agent:context_usage",
        R"({"chat_id":"c1","percent":43.0,"total_tokens":110000,"window_tokens":256000})"}},
      {sent_as(QuestPlanEvent{"c1", "计划", "draft"}),
       {"agent:quest_plan", R"({"chat_id":"c1","plan":"计划","status":"draft"})"}},
      {sent_as(QuestGoalEvent{"c1", 2, "running"}),
       {"agent:quest_goal", R"({"chat_id":"c1","round":2,"status":"running"})"}},
      {sent_as(
           SubagentUpdateEvent{"c1", "e1", std::nullopt, std::nullopt, "running", std::nullopt}),
       {"agent:subagent_update", R"({"chat_id":"c1","id":"e1","status":"running"})"}},
      {sent_as(BashOutputEvent{"c1", "x\n", false, std::nullopt, "stderr"}),
       {"bash:output", R"({"chat_id":"c1","chunk":"x\n","done":false,"stream":"stderr"})"}},
      {sent_as(BashOutputEvent{"c1", "", true, -1, "stdout"}),
       {"bash:output",
        R"({"chat_id":"c1","chunk":"","done":true,"exit_code":-1,"stream":"stdout"})"}},
      {sent_as(AuthRefreshedEvent{"r2", "t2"}),
       {"auth:refreshed", R"({"refreshToken":"r2","token":"t2"})"}},
      {sent_as(AuthRefreshFailedEvent{}), {"auth:refresh_failed", "null"}},
      {sent_as(DeepLinkNewUrlEvent{{"quenlow://auth?token=t"}}),
       {"deep-link://new-url", R"(["quenlow://auth?token=t"])"}},
      {sent_as(PtyExitEvent{"p1", std::nullopt}), {"pty:exit", R"({"id":"p1","code":null})"}},
      {sent_as(KnowledgeProgress{false, "索引中", 40, "index"}),
       {"knowledge:progress", R"({"done":false,"message":"索引中","percent":40,"phase":"index"})"}},
  };
  for (const auto& [sent, expected] : rows) {
    EXPECT_EQ(sent.name, expected.name);
    EXPECT_EQ(sent.payload, expected.payload) << expected.name;
  }
}

TEST(EventRecords, AnEmitterFunctionThatFailsIsIgnored) {
  int calls = 0;
  EventEmitter failing = [&](std::string_view, std::string_view) {
    ++calls;
    throw std::runtime_error("window gone");
  };
  EXPECT_NO_THROW(emit(failing, InterruptedEvent{"c1"}));
  // Proves that the function was reached and its exception swallowed, not that the call was
  // skipped.
  EXPECT_EQ(calls, 1);
  EXPECT_NO_THROW(emit(EventEmitter(), InterruptedEvent{"c1"}));
}

}  // namespace
}  // namespace quenlow::records
