// The registry of the 18 built-in tools and what the loops do with it: the definitions offered
// to the model, a call's arguments read into its tool's record, the required-argument check,
// dispatch and the cap on success texts. Nothing here keeps state; any thread.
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

// One call as the registry reads it: the tool of its name and its arguments read once into that
// tool's record, which the gate, the required-argument check, the body and the side effects read.
struct TypedCall {
  std::string name;
  json::Value arguments;       // as parsed: an MCP tool takes them, failure signatures write them
  const Tool* tool = nullptr;  // none: an MCP tool or a name the registry lacks
  ToolArgs args;  // without a tool: no record, and as subject the "command" text of the arguments
};

// The tools in their fixed order. Holds pointers to the constant tool objects.
class ToolRegistry {
 public:
  explicit ToolRegistry(std::vector<const Tool*> tools) : tools_(std::move(tools)) {}

  // The first tool named exactly `name`, or null.
  const Tool* find(std::string_view name) const;

  // The call of `name` with its parsed `arguments` (see TypedCall); never throws.
  TypedCall read_call(std::string name, json::Value arguments) const;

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

// "{tool} 工具参数校验失败：缺少必填参数 {names}" when the call's tool has fields its schema
// requires that the arguments lack or hold as null (every one when they are not an object);
// none for a call without a tool, a record without required fields or nothing missing.
std::optional<std::string> missing_required_args(const TypedCall& call);

// Runs the call's tool on the calling thread: its failure unchanged (logged "Tool {} failed:
// {}"), its success through truncate_tool_result. A call without a tool fails with "Unknown
// tool: {}", or for a name beginning "mcp__" with "MCP tool '{}' must be dispatched through
// McpManager". Never throws.
ToolResult execute_builtin_tool(const TypedCall& call, const ToolContext& context);

// `text` whole when its estimate (bytes / 3.5, rounded down) is within the tool's limit;
// otherwise its first 3 × limit bytes (cut back to a character boundary) and
// "\n\n...[output truncated: {estimate} tokens total, showing first {limit} tokens]", followed
// for Bash by the result's last line "\n[exit code: N]".
std::string truncate_tool_result(std::string text, std::string_view tool_name,
                                 const ToolContext& context);

}  // namespace quenlow::services::tools
