/*
 * Keeps the table of expert roles and derives from it what an expert's run is given: prompts,
 * display name, tool whitelist and loop rules. Lookups go through find_role and fall back to
 * generic values, so an unknown id from the model still gets a run instead of an error. The tool
 * offered to the lead takes its ids from the same table, so a new row is both offered and
 * resolved; the argument's description in the header lists the roles by hand and has to be kept in
 * step.
 */
#include "services/agent/experts/expert_team.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "services/account/upstream_error.h"
#include "services/agent/run/inference_request.h"
#include "support/json/schema.h"

namespace quenlow::services::agent {
namespace {

// The views have to point at string literals, since the accessors hand them out without copying
// the text.
struct ExpertRole {
  std::string_view id;
  std::string_view display_name;
  std::string_view prompt;
  bool limited;  // whether `whitelist` holds its tools
  // Read only when limited is true. An empty list with limited set would refuse every tool, which
  // is why the unrestricted roles need the flag.
  std::vector<std::string_view> whitelist;
};

constexpr std::string_view kGenericPrompt =
    "你是专家团中的专家，负责高质量完成分配给自己的子任务。";

const std::vector<ExpertRole>& roles() {
  // Built once, on first use; the language makes that initialisation thread-safe, which matters as
  // experts look up roles from several threads. The table is const afterwards, so pointers into it
  // stay valid.
  static const std::vector<ExpertRole> kRoles = {
      {"researcher",
       "调研员",
       "你是专家团中的调研员。负责调研分析、代码定位、依赖梳理与环境检查。输出结构化调研报告，引用"
       "具体文件路径与证据。你只有只读与检索工具（Bash "
       "仅用于环境检查命令），不得修改任何代码或文件。",
       true,
       {"Read", "Glob", "Grep", "SearchCodebase", "WebSearch", "WebFetch", "Bash", "TodoWrite"}},
      {"fullstack",
       "全栈工程师",
       "你是专家团中的全栈工程师。负责前后端代码实现与通用编码任务。写出与周围代码风格一致、可直接"
       "落地的实现，完成后自行验证。",
       false,
       {}},
      {"qa",
       "QA",
       "你是专家团中的 "
       "QA。负责运行测试与构建、收集验证结果与证据，如实报告失败与风险。你不修改代码，只产出验证结"
       "论。",
       true,
       {"Read", "Glob", "Grep", "SearchCodebase", "Bash", "TodoWrite"}},
      {"reviewer",
       "代码审查员",
       "你是专家团中的代码审查员。负责代码审查、风险识别与改进建议。你只有只读工具，不得修改任何文"
       "件、不得执行任何命令。",
       true,
       {"Read", "Glob", "Grep", "SearchCodebase", "TodoWrite"}},
      {"debugger",
       "调试专家",
       "你是专家团中的调试专家。负责复现、定位与修复 "
       "bug：先用最小复现定位根因，再做最小修复，并回归验证。修复前先 Read 相关代码理解上下文。",
       true,
       {"Read", "Glob", "Grep", "SearchCodebase", "Bash", "Edit", "TodoWrite"}},
      {"operations",
       "运维工程师",
       "你是专家团中的运维工程师。负责环境配置、依赖安装、构建部署与脚本编写。执行有风险的操作前先"
       "说明影响范围。",
       true,
       {"Read", "Glob", "Grep", "Bash", "Write", "Edit", "TodoWrite"}},
      {"generalEngineer",
       "通用工程师",
       "你是专家团中的通用工程师。负责通用编码与杂项实现任务，快速高质量完成并自我验证。",
       false,
       {}},
      {"uiOperator",
       "UI 操作员",
       "你是专家团中的 UI "
       "操作员。负责页面验证、截图检查与前端交互验证。用浏览器与命令验证界面表现，输出可视化证据与"
       "问题清单。",
       true,
       {"Read", "Glob", "Grep", "Bash", "WebFetch", "ReadImage", "TodoWrite"}},
      {"uxDesigner",
       "UX 设计师",
       "你是专家团中的 UX "
       "设计师。负责交互与视觉方案、原型文档产出。输出结构化设计文档（交互流程/视觉规范/"
       "原型说明），不改业务代码。",
       true,
       {"Read", "Glob", "Grep", "SearchCodebase", "Write", "TodoWrite"}},
  };
  return kRoles;
}

// Compares only the id through the projection, so "qa" is found and "QA" gives nullptr.
const ExpertRole* find_role(std::string_view id) {
  const auto found = std::ranges::find(roles(), id, &ExpertRole::id);
  return found == roles().end() ? nullptr : &*found;
}

}  // namespace

std::string_view expert_role_prompt(std::string_view role) {
  const ExpertRole* found = find_role(role);
  return found ? found->prompt : kGenericPrompt;
}

std::string_view expert_display_name(std::string_view role) {
  const ExpertRole* found = find_role(role);
  return found ? found->display_name : kExpertGenericName;
}

std::optional<std::vector<std::string>> expert_tool_whitelist(std::string_view role) {
  const ExpertRole* found = find_role(role);
  // Absent and empty differ for the sub-agent loop: absent lifts the restriction. "qa" gives its
  // six names, "fullstack" gives nullopt.
  if (!found || !found->limited) return std::nullopt;
  return std::vector<std::string>(found->whitelist.begin(), found->whitelist.end());
}

tools::ToolDefinition dispatch_expert_definition() {
  json::Value schema = json::json_schema(json::type_info<DispatchExpertArgs>());
  // The "enum" key is created on access as null and becomes an array at the first push_back. The
  // reference points into schema, so the ids have to be added before schema is moved out below.
  json::Value& ids = schema["properties"]["expert"]["enum"];
  for (const ExpertRole& role : roles()) ids.push_back(role.id);
  return {"DispatchExpert",
          "Dispatch a subtask to an expert sub-agent from the expert team (experts mode only). "
          "Multiple DispatchExpert calls in one turn run in parallel. Returns the expert's final "
          "report.",
          std::move(schema), false};
}

std::string expert_system_prompt(std::string_view role, const std::filesystem::path& workspace) {
  // The prompt and the path are arguments, not part of the format string, so braces in them are
  // copied as they are.
  return fmt::format(
      "{}\n\n工作区目录：{}"
      "\n你是子任务执行者，只负责完成分配给自己的子任务并输出报告，不向用户提问。",
      expert_role_prompt(role), workspace.string());
}

std::string expert_user_message(std::string_view task, const std::optional<std::string>& context) {
  // Text written by the model enters as an argument, so braces in a task or context are not read
  // as placeholders.
  std::string message = fmt::format("子任务：{}\n", task);
  if (context) message += fmt::format("\n相关上下文：\n{}\n", *context);
  message += "\n完成后输出报告：说明做了什么、结果如何、遗留风险。";
  return message;
}

// The role is resolved here once: the whitelist and the name become owned copies, and the error
// lambda captures nothing, so the rules do not depend on the caller's role string.
SubAgentRules expert_rules(std::string_view role) {
  return SubAgentRules{.max_iterations = kExpertIterations,
                       .max_tokens = kDefaultMaxTokens,
                       .whitelist = expert_tool_whitelist(role),
                       .role_name = std::string(expert_display_name(role)),
                       .follows_resolved_model = true,
                       .status_error =
                           [](int status, std::string_view body) {
                             // HTTP status codes have three digits, so the narrowing to 16 bits
                             // loses nothing.
                             return account::map_upstream_error(static_cast<std::uint16_t>(status),
                                                                body);
                           },
                       .limit_error = std::string(kExpertLimitError)};
}

}  // namespace quenlow::services::agent
