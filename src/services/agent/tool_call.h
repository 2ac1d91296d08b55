// One tool call of a reply, after its announcement: the permission gate, the required-argument
// check, the built-in tool or the MCP server, the side effects of a success, and the records
// of its result (agent:tool_result, the stored tool_use part, the tool message), with the
// run's repeated-failure tracker. Used by the run's thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "services/agent/model_reply.h"
#include "services/agent/run_state.h"
#include "services/agent/sub_agent_loop.h"
#include "services/tools/tool_context.h"
#include "support/json/value.h"

namespace quenlow::services::agent {

inline constexpr std::size_t kEventResultChars = 500;
inline constexpr std::size_t kStoredResultChars = 2000;

// How a call ended.
struct CallOutcome {
  bool quiet_end = false;    // the fifth identical failure: the reply's calls stop
  bool interrupted = false;  // the run was cancelled while the call ran: no tool message
};

// The context of one built-in tool call of a run or a sub-run in `scope`: the environment's
// events, data folder, pool, session and index state, the options' media models and output
// budgets, `mode`, `image_cache` and the Task tool's runner in the same scope.
tools::ToolContext tool_context(const AgentEnvironment& env, const AgentRunOptions& options,
                                const SubAgentScope& scope, permission::PermissionMode mode,
                                std::shared_ptr<tools::LoadedImageCache> image_cache);

// Runs `call` with its parsed `arguments`; `reply_text` is what the model wrote before its
// calls (the permission question's intent).
CallOutcome run_tool_call(RunState& run, const StreamedToolCall& call, const json::Value& arguments,
                          std::string_view reply_text);

// The text the model gets for a call the gate refused, with the mode's name and the command
// (its first 120 bytes).
std::string refusal_text(permission::PermissionMode mode, const json::Value& arguments);

}  // namespace quenlow::services::agent
