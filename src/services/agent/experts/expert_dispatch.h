// The DispatchExpert calls of one answer: each becomes an expert run of its own, all of them at
// once, collected in dispatch order with agent:subagent_update ("pending" when dispatched,
// "running" when its run starts, "done" or "failed" when collected); each report or error is
// recorded as its call's result before the answer's other calls run. Experts inherit the run's
// chat, workspace folder, options, permission mode and cancellation token.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/agent/experts/sub_agent_loop.h"
#include "services/agent/run/model_reply.h"
#include "services/agent/run/run_state.h"
#include "services/tools/tool.h"

namespace quenlow::services::agent {

inline constexpr std::string_view kDispatchExpertTool = "DispatchExpert";

// One dispatched expert.
struct ExpertTask {
  std::string expert_id;  // "expert_{tool call id}"
  std::string role;       // as the model wrote it
  std::string task;
  std::optional<std::string> context;
};

// Reads a DispatchExpert call: arguments that do not parse count as {}; a role that is not a
// string is "researcher", a task that is not a string empty, a context that is not one absent.
ExpertTask read_expert_call(const StreamedToolCall& call);

// One expert's run: "running", then the sub-run with the role's prompts and rules. Its report,
// or its error text. Never throws. Blocking; any thread.
tools::ToolResult run_expert_subagent(const AgentEnvironment& env, const SubAgentScope& scope,
                                      const AgentRunOptions& run_options, const ExpertTask& task);

// Runs and records the answer's DispatchExpert calls when the run is in team mode "experts"
// with workspace mode "code" and `calls` holds at least one; true when it did. The run's
// thread, which waits for every expert.
bool run_expert_calls(RunState& run, const std::vector<StreamedToolCall>& calls);

}  // namespace quenlow::services::agent
