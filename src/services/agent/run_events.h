// The payloads of the run's own events (the stream chunks use records::StreamChunkPayload).
// Objects built field by field have their keys in byte order; QuestPlanPayload keeps its
// record order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quenlow::services::agent {

// {"chat_id"}: agent:interrupted, agent:context_truncated.
std::string chat_id_payload(std::string_view chat_id);
// agent:budget_exceeded {"budget", "chat_id", "spent"}.
std::string budget_exceeded_payload(std::string_view chat_id, double spent, double budget);
// agent:context_usage {"chat_id", "percent", "total_tokens", "window_tokens"}.
std::string context_usage_payload(std::string_view chat_id, std::uint64_t total_tokens,
                                  std::uint64_t window_tokens, double percent);
// agent:quest_plan {"chat_id", "status": "draft", "plan"}.
std::string quest_plan_draft_payload(std::string_view chat_id, std::string_view plan);
// agent:quest_goal {"chat_id", "round", "status"}.
std::string quest_goal_payload(std::string_view chat_id, std::string_view status,
                               std::uint64_t round);
// agent:max_turns {"chat_id", "max_turns"}.
std::string max_turns_payload(std::string_view chat_id, std::uint64_t max_turns);

}  // namespace quenlow::services::agent
