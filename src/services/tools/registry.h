// The registry of the 18 built-in tools and what the loops do with it: the definitions offered
// to the model, the required-argument check, dispatch by name and the cap on success texts.
// Nothing here keeps state; any thread.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/tools/tool.h"
#include "services/tools/tool_context.h"
#include "services/tools/tool_definition.h"

namespace quenlow::services::tools {

// The tools in their fixed order. Holds pointers to the constant tool objects.
class ToolRegistry {
 public:
  explicit ToolRegistry(std::vector<const Tool*> tools) : tools_(std::move(tools)) {}

  // The first tool named exactly `name`, or null.
  const Tool* find(std::string_view name) const;

  std::size_t size() const { return tools_.size(); }
  auto begin() const { return tools_.begin(); }
  auto end() const { return tools_.end(); }

 private:
  std::vector<const Tool*> tools_;
};

// The success texts of a tool without an entry in `tool_result_limits` are held to this many
// estimated tokens.
inline constexpr std::uint64_t kDefaultToolResultLimit = 2000;

// A fresh registry of the 18 built-in tools: Read, Write, Edit, Glob, Grep, Bash, WebSearch,
// AcademicSearch, WebFetch, TodoWrite, Task, SearchCodebase, ReadImage, GenerateImage,
// GenerateVideo, GenerateMusic, load_skill, present_files.
ToolRegistry builtin_tools();

// One definition per registry tool in registry order, then one per MCP tool in the order given.
std::vector<ToolDefinition> tool_definitions(const ToolRegistry& registry,
                                             std::span<const McpToolRef> mcp_tools = {});

// "{tool} 工具参数校验失败：缺少必填参数 {names}" when the registry tool of that name lists
// "required" arguments that `args` lacks or holds as null (every one when `args` is not an
// object); none for an unknown name, a schema without "required" or nothing missing.
std::optional<std::string> missing_required_args(const ToolRegistry& registry,
                                                 std::string_view tool_name,
                                                 const json::Value& args);

// Runs the registry tool named exactly `tool_name` on the calling thread: its failure unchanged
// (logged "Tool {} failed: {}"), its success through truncate_tool_result. An unknown name fails
// with "Unknown tool: {}", a name beginning "mcp__" with "MCP tool '{}' must be dispatched
// through McpManager". Never throws.
ToolResult execute_builtin_tool(const ToolRegistry& registry, std::string_view tool_name,
                                const json::Value& args, const ToolContext& context);

// `text` whole when its estimate (bytes / 3.5, rounded down) is within the tool's limit;
// otherwise its first 3 × limit bytes (cut back to a character boundary) and
// "\n\n...[output truncated: {estimate} tokens total, showing first {limit} tokens]".
std::string truncate_tool_result(std::string text, std::string_view tool_name,
                                 const ToolContext& context);

}  // namespace quenlow::services::tools
