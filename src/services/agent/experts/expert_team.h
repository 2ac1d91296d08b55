// The expert team of team mode "experts" in workspace mode "code": nine roles with their
// prompts, display names and tool whitelists, the DispatchExpert tool the lead is offered, and
// what an expert's own run is given (its prompts and the rules of its sub-run). Pure; any
// thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/agent/experts/sub_agent_loop.h"
#include "services/tools/tool_definition.h"
#include "support/json/record.h"

namespace quenlow::services::agent {

inline constexpr std::string_view kExpertLimitError = "专家子任务达到最大迭代次数";
inline constexpr std::string_view kExpertFaultError = "专家子任务执行异常";
inline constexpr std::string_view kExpertGenericName = "专家";
inline constexpr std::uint64_t kExpertIterations = 8;

// The role's prompt; the generic prompt for an id that is none of the nine (compared whole and
// case-sensitively).
std::string_view expert_role_prompt(std::string_view role);
// The role's display name; "专家" for any other id.
std::string_view expert_display_name(std::string_view role);
// The built-in tools the role may use, in table order; none (every built-in and MCP tool) for
// fullstack, generalEngineer and any other id.
std::optional<std::vector<std::string>> expert_tool_whitelist(std::string_view role);

// The arguments of a DispatchExpert call; a member of another type counts as absent.
struct DispatchExpertArgs {
  std::string expert = "researcher";
  std::string task;
  std::optional<std::string> context;

  static constexpr auto json_record() {
    return json::record(
        "DispatchExpertArgs",
        json::field("expert", &DispatchExpertArgs::expert)
            .describe("Expert role: researcher (调研分析/代码定位，只读+检索), fullstack "
                      "(代码实现，全量工具), qa (测试验证，只读+执行), reviewer (代码审查，只读), "
                      "debugger (调试修复), operations (运维部署), generalEngineer (通用编码), "
                      "uiOperator (UI 验证), uxDesigner (交互视觉设计)")
            .required(),
        json::field("task", &DispatchExpertArgs::task)
            .describe("The detailed subtask description for the expert")
            .required(),
        json::field("context", &DispatchExpertArgs::context)
            .describe("Optional additional context (file paths, requirements, code snippets) the "
                      "expert needs"));
  }
};

// DispatchExpert: "expert" (the nine ids), "task", optional "context".
tools::ToolDefinition dispatch_expert_definition();

// The role prompt, the workspace folder and the sub-task rule.
std::string expert_system_prompt(std::string_view role, const std::filesystem::path& workspace);
// "子任务：…", the context block when one was given (also an empty one), the report request.
std::string expert_user_message(std::string_view task, const std::optional<std::string>& context);
// Eight iterations, max_tokens 16384, the role's whitelist, the smart-tier header followed,
// map_upstream_error for failed statuses.
SubAgentRules expert_rules(std::string_view role);

}  // namespace quenlow::services::agent
