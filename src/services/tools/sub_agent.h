// What the Task tool asks of the agent loop: one sub-agent run to its end. The loop lives above
// the tools, so it reaches them as a runner in the tool context (ToolContext::run_sub_agent).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "services/permission/permission_mode.h"
#include "services/tools/tool.h"

namespace quenlow::services::tools {

struct ToolContext;

// The sub-agent as the Task tool prepares it.
struct SubAgentTask {
  std::string model;
  std::string system_prompt;
  std::string prompt;  // the sub-agent's user message
  std::uint64_t max_turns = 0;
  permission::PermissionMode permission_mode = permission::PermissionMode::kDefault;
};

// Runs the sub-agent on the calling thread with the chat, pool and events of `context`:
// success with its final answer, failure with its error text. Never throws.
using SubAgentRunner =
    std::function<ToolResult(const SubAgentTask& task, const ToolContext& context)>;

}  // namespace quenlow::services::tools
