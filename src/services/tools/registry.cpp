/*
 * Finds built-in tools by name, reads a call's arguments once and runs the tool, cutting long
 * success texts. read_call produces the TypedCall that missing_required_args and
 * execute_builtin_tool then work on. Execution does not repeat the required-argument check, so a
 * caller that wants that refusal has to ask for it first.
 */
#include "services/tools/registry.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <nlohmann/json.hpp>

#include "services/tools/bash_command.h"
#include "services/tools/tool_objects.h"
#include "support/json/lookup.h"
#include "support/log/logger.h"
#include "support/text/utf8.h"

namespace quenlow::services::tools {
namespace {

constexpr std::string_view kLogTarget = "quenlow::services::tools";

}  // namespace

const Tool* ToolRegistry::find(std::string_view name) const {
  for (const Tool* tool : tools_) {
    if (tool->name() == name) return tool;
  }
  return nullptr;
}

// The arguments are moved into the call first and read from there, since the parameter is empty of
// use after the move. An unknown name is not an error here: the tool stays null and
// execute_builtin_tool reports it.
TypedCall ToolRegistry::read_call(std::string name, json::Value arguments) const {
  TypedCall call;
  call.name = std::move(name);
  call.arguments = std::move(arguments);
  call.tool = find(call.name);
  if (call.tool != nullptr) {
    call.args = call.tool->read(call.arguments);
  } else if (const std::string* command = json::find_string(call.arguments, "command")) {
    // The arguments of an outside tool are its server's own; a refusal quotes their command.
    call.args.subject = NamedCommand{.command = *command, .cwd = {}};
  }
  return call;
}

// This order is also the order of the definitions given to the model, and a tool left out of the
// list can be neither offered nor found.
ToolRegistry builtin_tools() {
  return ToolRegistry({&kReadTool, &kWriteTool, &kEditTool, &kGlobTool, &kGrepTool, &kBashTool,
                       &kWebSearchTool, &kAcademicSearchTool, &kWebFetchTool, &kTodoWriteTool,
                       &kTaskTool, &kSearchCodebaseTool, &kReadImageTool, &kGenerateImageTool,
                       &kGenerateVideoTool, &kGenerateMusicTool, &kLoadSkillTool,
                       &kPresentFilesTool});
}

std::vector<ToolDefinition> tool_definitions(const ToolRegistry& registry,
                                             std::span<const McpToolRef> mcp_tools) {
  std::vector<ToolDefinition> definitions;
  definitions.reserve(registry.size() + mcp_tools.size());
  for (const Tool* tool : registry) {
    definitions.push_back(ToolDefinition{std::string(tool->name()),
                                         std::string(tool->description()), tool->input_schema(),
                                         tool->is_read_only()});
  }
  for (const McpToolRef& mcp_tool : mcp_tools) definitions.push_back(mcp_tool_definition(mcp_tool));
  return definitions;
}

std::optional<std::string> missing_required_args(const TypedCall& call) {
  if (call.tool == nullptr || call.args.missing.empty()) return std::nullopt;
  return fmt::format("{} 工具参数校验失败：缺少必填参数 {}", call.name,
                     fmt::join(call.args.missing, ", "));
}

ToolResult execute_builtin_tool(const TypedCall& call, const ToolContext& context) {
  // The prefix only selects the message; both kinds of call fail without running anything.
  if (call.tool == nullptr) {
    if (call.name.starts_with("mcp__")) {
      return ToolResult::failure(
          fmt::format("MCP tool '{}' must be dispatched through McpManager", call.name));
    }
    return ToolResult::failure(fmt::format("Unknown tool: {}", call.name));
  }
  const auto logger = log::logger(kLogTarget);
  logger->info("Executing built-in tool: {}", call.name);
  ToolResult result = call.tool->execute(call.args, context);
  // Failures return before the cut below, so an error text reaches the caller at full length.
  if (!result.ok()) {
    logger->warn("Tool {} failed: {}", call.name, result.text());
    return result;
  }
  return ToolResult::success(truncate_tool_result(std::move(result).text(), call.name, context));
}

std::string truncate_tool_result(std::string text, std::string_view tool_name,
                                 const ToolContext& context) {
  std::uint64_t limit = kDefaultToolResultLimit;
  if (auto found = context.tool_result_limits.find(std::string(tool_name));
      found != context.tool_result_limits.end()) {
    limit = found->second;
  }
  // With the default limit of 2000, 7003 bytes give an estimate of 2000 and pass whole, while 7004
  // give 2001 and are cut.
  const auto estimate = static_cast<std::uint64_t>(static_cast<double>(text.size()) / 3.5);
  if (estimate <= limit) return text;

  // A command's exit code stays its result's last line, where the model and the page read it.
  const std::string exit_line(tool_name == "Bash" ? bash_exit_line(text) : std::string_view{});
  // The estimate is above the limit, so 3 × limit bytes stay below the text's length.
  const std::size_t keep = text::floor_char_boundary(text, static_cast<std::size_t>(limit) * 3);
  // For 10,000 bytes and a limit of 2000 the estimate is 2857 and the first 6000 bytes stay, less
  // a few when the cut would split a character. The exit line was copied beforehand because this
  // drops the text's tail.
  text.resize(keep);
  text += fmt::format("\n\n...[output truncated: {} tokens total, showing first {} tokens]",
                      estimate, limit);
  // Empty for tools other than Bash, so their text ends with the truncation mark.
  text += exit_line;
  return text;
}

}  // namespace quenlow::services::tools
