// The events of an agent run and of its tools, each a record with its event name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/command_results.h"
#include "support/json/record.h"

namespace quenlow::records {

// The chat's run was interrupted.
struct InterruptedEvent {
  static constexpr std::string_view kEvent = "agent:interrupted";

  std::string chat_id;

  static constexpr auto json_record() {
    return json::record("InterruptedEvent", json::field("chat_id", &InterruptedEvent::chat_id));
  }
};

// Older messages were left out of the next request.
struct ContextTruncatedEvent {
  static constexpr std::string_view kEvent = "agent:context_truncated";

  std::string chat_id;

  static constexpr auto json_record() {
    return json::record("ContextTruncatedEvent",
                        json::field("chat_id", &ContextTruncatedEvent::chat_id));
  }
};

// The run stopped at its token budget; keys in byte order.
struct BudgetExceededEvent {
  static constexpr std::string_view kEvent = "agent:budget_exceeded";

  double budget = 0;
  std::string chat_id;
  double spent = 0;

  static constexpr auto json_record() {
    return json::record("BudgetExceededEvent", json::field("budget", &BudgetExceededEvent::budget),
                        json::field("chat_id", &BudgetExceededEvent::chat_id),
                        json::field("spent", &BudgetExceededEvent::spent));
  }
};

// The estimated context of the next request; keys in byte order.
struct ContextUsageEvent {
  static constexpr std::string_view kEvent = "agent:context_usage";

  std::string chat_id;
  double percent = 0;
  std::uint64_t total_tokens = 0;
  std::uint64_t window_tokens = 0;

  static constexpr auto json_record() {
    return json::record("ContextUsageEvent", json::field("chat_id", &ContextUsageEvent::chat_id),
                        json::field("percent", &ContextUsageEvent::percent),
                        json::field("total_tokens", &ContextUsageEvent::total_tokens),
                        json::field("window_tokens", &ContextUsageEvent::window_tokens));
  }
};

// The chat's plan changed status ("draft" carries the plan's text).
struct QuestPlanEvent {
  static constexpr std::string_view kEvent = "agent:quest_plan";

  std::string chat_id;
  std::optional<std::string> plan;
  std::string status;

  static constexpr auto json_record() {
    return json::record("QuestPlanEvent", json::field("chat_id", &QuestPlanEvent::chat_id),
                        json::field("plan", &QuestPlanEvent::plan, json::kSkipIfNone),
                        json::field("status", &QuestPlanEvent::status));
  }
};

// A goal round: "running", "completed" or "budget_exhausted"; keys in byte order.
struct QuestGoalEvent {
  static constexpr std::string_view kEvent = "agent:quest_goal";

  std::string chat_id;
  std::uint64_t round = 0;
  std::string status;

  static constexpr auto json_record() {
    return json::record("QuestGoalEvent", json::field("chat_id", &QuestGoalEvent::chat_id),
                        json::field("round", &QuestGoalEvent::round),
                        json::field("status", &QuestGoalEvent::status));
  }
};

// The run reached its turn limit.
struct MaxTurnsEvent {
  static constexpr std::string_view kEvent = "agent:max_turns";

  std::string chat_id;
  std::uint64_t max_turns = 0;

  static constexpr auto json_record() {
    return json::record("MaxTurnsEvent", json::field("chat_id", &MaxTurnsEvent::chat_id),
                        json::field("max_turns", &MaxTurnsEvent::max_turns));
  }
};

// A compaction's result for the chat; keys in byte order.
struct ContextCompactedEvent {
  static constexpr std::string_view kEvent = "agent:context_compacted";

  bool is_auto = false;
  std::string chat_id;
  std::optional<std::string> error;
  double freed_percent = 0;
  std::string kind;
  std::uint64_t new_tokens = 0;
  std::uint64_t original_tokens = 0;

  static constexpr auto json_record() {
    return json::record("ContextCompactedEvent",
                        json::field("auto", &ContextCompactedEvent::is_auto),
                        json::field("chat_id", &ContextCompactedEvent::chat_id),
                        json::field("error", &ContextCompactedEvent::error),
                        json::field("freed_percent", &ContextCompactedEvent::freed_percent),
                        json::field("kind", &ContextCompactedEvent::kind),
                        json::field("new_tokens", &ContextCompactedEvent::new_tokens),
                        json::field("original_tokens", &ContextCompactedEvent::original_tokens));
  }
};

// A tool call starts: a call of the model (`arguments` as it wrote them, `started_at` in
// milliseconds since 1970), or a pseudo call the run or a reflection shows (its text as
// `arguments`, no start time). Keys in byte order.
struct ToolCallEvent {
  static constexpr std::string_view kEvent = "agent:tool_call";

  std::string arguments;
  std::string chat_id;
  std::optional<std::int64_t> started_at;
  std::string tool_call_id;
  std::string tool_name;

  static constexpr auto json_record() {
    return json::record("ToolCallEvent", json::field("arguments", &ToolCallEvent::arguments),
                        json::field("chat_id", &ToolCallEvent::chat_id),
                        json::field("started_at", &ToolCallEvent::started_at, json::kSkipIfNone),
                        json::field("tool_call_id", &ToolCallEvent::tool_call_id),
                        json::field("tool_name", &ToolCallEvent::tool_name));
  }
};

// A tool call's result (for a call of the model, its first 500 characters). Keys in byte order.
struct ToolResultEvent {
  static constexpr std::string_view kEvent = "agent:tool_result";

  std::string chat_id;
  bool error = false;
  std::string result;
  std::string tool_call_id;
  std::string tool_name;

  static constexpr auto json_record() {
    return json::record("ToolResultEvent", json::field("chat_id", &ToolResultEvent::chat_id),
                        json::field("error", &ToolResultEvent::error),
                        json::field("result", &ToolResultEvent::result),
                        json::field("tool_call_id", &ToolResultEvent::tool_call_id),
                        json::field("tool_name", &ToolResultEvent::tool_name));
  }
};

// A question to the user before a tool runs; `command` is empty for a call without one.
struct PermissionRequestPayload {
  static constexpr std::string_view kEvent = "agent:permission_request";

  std::string chat_id;
  std::string tool_name;
  std::string tool_use_id;
  std::string command;
  std::string intent;

  static constexpr auto json_record() {
    return json::record("PermissionRequestPayload",
                        json::field("chat_id", &PermissionRequestPayload::chat_id),
                        json::field("tool_name", &PermissionRequestPayload::tool_name),
                        json::field("tool_use_id", &PermissionRequestPayload::tool_use_id),
                        json::field("command", &PermissionRequestPayload::command),
                        json::field("intent", &PermissionRequestPayload::intent));
  }
};

// An expert sub-agent was created or changed status; the members a stage does not know are
// left out.
struct SubagentUpdateEvent {
  static constexpr std::string_view kEvent = "agent:subagent_update";

  std::string chat_id;
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> role;
  std::string status;
  std::optional<std::string> task;

  static constexpr auto json_record() {
    return json::record("SubagentUpdateEvent",
                        json::field("chat_id", &SubagentUpdateEvent::chat_id),
                        json::field("id", &SubagentUpdateEvent::id),
                        json::field("name", &SubagentUpdateEvent::name, json::kSkipIfNone),
                        json::field("role", &SubagentUpdateEvent::role, json::kSkipIfNone),
                        json::field("status", &SubagentUpdateEvent::status),
                        json::field("task", &SubagentUpdateEvent::task, json::kSkipIfNone));
  }
};

// The chat's whole artifact list, newest first.
struct ArtifactsUpdatedEvent {
  static constexpr std::string_view kEvent = "agent:artifacts_updated";

  std::string chat_id;
  std::vector<ArtifactItem> artifacts;

  static constexpr auto json_record() {
    return json::record("ArtifactsUpdatedEvent",
                        json::field("chat_id", &ArtifactsUpdatedEvent::chat_id),
                        json::field("artifacts", &ArtifactsUpdatedEvent::artifacts));
  }
};

// The chat's whole reference list.
struct RefsUpdatedEvent {
  static constexpr std::string_view kEvent = "agent:refs_updated";

  std::string chat_id;
  std::vector<AgentRefItem> refs;

  static constexpr auto json_record() {
    return json::record("RefsUpdatedEvent", json::field("chat_id", &RefsUpdatedEvent::chat_id),
                        json::field("refs", &RefsUpdatedEvent::refs));
  }
};

// The chat's new title.
struct ChatTitleUpdatedEvent {
  static constexpr std::string_view kEvent = "chat:title_updated";

  std::string chat_id;
  std::string title;

  static constexpr auto json_record() {
    return json::record("ChatTitleUpdatedEvent",
                        json::field("chat_id", &ChatTitleUpdatedEvent::chat_id),
                        json::field("title", &ChatTitleUpdatedEvent::title));
  }
};

// The Task tool starts a sub-agent.
struct SubAgentStartEvent {
  static constexpr std::string_view kEvent = "agent:sub_agent_start";

  std::string chat_id;
  std::string description;

  static constexpr auto json_record() {
    return json::record("SubAgentStartEvent", json::field("chat_id", &SubAgentStartEvent::chat_id),
                        json::field("description", &SubAgentStartEvent::description));
  }
};

// The Task tool's sub-agent ended; `success` when it gave a text.
struct SubAgentDoneEvent {
  static constexpr std::string_view kEvent = "agent:sub_agent_done";

  std::string chat_id;
  std::string description;
  bool success = false;

  static constexpr auto json_record() {
    return json::record("SubAgentDoneEvent", json::field("chat_id", &SubAgentDoneEvent::chat_id),
                        json::field("description", &SubAgentDoneEvent::description),
                        json::field("success", &SubAgentDoneEvent::success));
  }
};

// One output line of a Bash call (`chunk`: one decoded line with its terminator), or its final
// event with the exit code (`chunk` "", `stream` "stdout"); line events have no `exit_code`. Keys
// in byte order.
struct BashOutputEvent {
  static constexpr std::string_view kEvent = "bash:output";

  std::string chat_id;
  std::string chunk;
  bool done = false;
  std::optional<std::int32_t> exit_code;
  std::string stream;  // "stdout" or "stderr"

  static constexpr auto json_record() {
    return json::record("BashOutputEvent", json::field("chat_id", &BashOutputEvent::chat_id),
                        json::field("chunk", &BashOutputEvent::chunk),
                        json::field("done", &BashOutputEvent::done),
                        json::field("exit_code", &BashOutputEvent::exit_code, json::kSkipIfNone),
                        json::field("stream", &BashOutputEvent::stream));
  }
};

// One to-do as TodoWrite wrote it, with the kept dependency ids; keys in byte order.
struct WrittenTodo {
  std::string content;
  std::vector<std::string> depends_on;
  std::string id;
  std::string status;

  static constexpr auto json_record() {
    return json::record("WrittenTodo", json::field("content", &WrittenTodo::content),
                        json::field("depends_on", &WrittenTodo::depends_on),
                        json::field("id", &WrittenTodo::id),
                        json::field("status", &WrittenTodo::status));
  }
};

// The chat's new to-do list, sent after TodoWrite's commit.
struct TodosUpdated {
  static constexpr std::string_view kEvent = "agent:todos_updated";

  std::string chat_id;
  std::vector<WrittenTodo> todos;

  static constexpr auto json_record() {
    return json::record("TodosUpdated", json::field("chat_id", &TodosUpdated::chat_id),
                        json::field("todos", &TodosUpdated::todos));
  }
};

}  // namespace quenlow::records
