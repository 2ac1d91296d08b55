// The small tool-using loop of a Task sub-agent and of an expert: a conversation of its own from
// a system prompt and one user message, whole (not streamed) answers, the calls of each answer
// run one after another behind the permission gate (their arguments read as the run reads
// them, read_tool_arguments), and one text at the end. No storage, no
// retries, no token refresh, no announcements; nothing reaches the windows but what the gate and
// the tools send. It inherits the parent run's chat, workspace folder and cancellation token.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/agent/run/agent_environment.h"
#include "services/agent/run/run_options.h"
#include "services/permission/permission_mode.h"
#include "services/tools/sub_agent.h"
#include "services/tools/tool.h"
#include "services/tools/tool_context.h"
#include "support/runtime/cancellation.h"

namespace quenlow::services::agent {

inline constexpr std::string_view kSubAgentLimitError = "Sub-agent reached maximum iterations";

// Where the sub-run stands: the parent run's chat, folder and token.
struct SubAgentScope {
  std::string chat_id;
  std::filesystem::path workspace_dir;
  runtime::CancellationToken token;
};

// What tells the two kinds of sub-run apart.
struct SubAgentRules {
  std::uint64_t max_iterations = 0;
  std::optional<std::uint32_t> max_tokens;            // none: no "max_tokens" key
  std::optional<std::vector<std::string>> whitelist;  // none: every built-in and MCP tool
  std::string role_name;                              // named in the whitelist refusal
  bool follows_resolved_model = false;  // "x-resolved-model" of "auto" and "tier:…" models
  // The error of an answer whose status is outside 2xx.
  std::function<std::string(int status, std::string_view body)> status_error;
  std::string limit_error;
};

// The Task tool's rules: its turn limit, no output limit, "服务端返回: {body}".
SubAgentRules task_rules(std::uint64_t max_turns);

// Runs the sub-agent: `options` gives the model, the system prompt, the temperature, the
// workspace mode, the tools flag, the permission mode, the media models and output budgets.
// Success: the last answer's content (empty when it has none); failure: the error text
// (signed out, a request that cannot be sent, a status outside 2xx, a body that is not JSON,
// "No choices", "No message", the iteration limit). Never throws. Blocking; any thread.
tools::ToolResult run_sub_agent(const AgentEnvironment& env, const SubAgentScope& scope,
                                const AgentRunOptions& options, const std::string& user_message,
                                const SubAgentRules& rules);

// The runner the Task tool reaches through its context: the options of the Task tool's
// sub-agent (default options with its model, system prompt, turn limit, tools on, the parent's
// permission mode, no output budgets), run in `scope`.
tools::SubAgentRunner task_sub_agent_runner(const AgentEnvironment& env, SubAgentScope scope);

// The context of one built-in tool call of a run or a sub-run in `scope`: the environment's
// events, data folder, pool, session and index state, the options' media models and output
// budgets, `mode`, `image_cache` and the Task tool's runner in the same scope.
tools::ToolContext tool_context(const AgentEnvironment& env, const AgentRunOptions& options,
                                const SubAgentScope& scope, permission::PermissionMode mode,
                                std::shared_ptr<tools::LoadedImageCache> image_cache);

}  // namespace quenlow::services::agent
