/*
 * Runs a built-in tool's body and turns every way it can end into a ToolResult, so its exceptions
 * stop here. The JSON overload of execute reads the arguments first and hands them to the record
 * overload. Smaller helpers look up a call's command, forward events and name MCP tools.
 */
#include "services/tools/tool.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "services/tools/tool_context.h"
#include "services/tools/tool_definition.h"

namespace quenlow::services::tools {

const NamedCommand& named_command(const CallSubject& subject) {
  // Static, so the reference returned for another kind of subject stays valid.
  static const NamedCommand kNone;
  const auto* named = std::get_if<NamedCommand>(&subject);
  return named != nullptr ? *named : kNone;
}

ToolResult Tool::execute(const ToolArgs& args, const ToolContext& context) const {
  if (!args.failure.empty()) return ToolResult::failure(args.failure);
  try {
    return ToolResult::success(run_(args.record, context));
  } catch (const ToolError& error) {
    // Caught ahead of std::exception, its base; text() keeps bytes after a NUL, which what() as a
    // C string would lose.
    return ToolResult::failure(error.text());
  } catch (const std::exception& error) {
    return ToolResult::failure(error.what());
  } catch (...) {
    return ToolResult::failure("unknown error");
  }
}

ToolResult Tool::execute(const json::Value& args, const ToolContext& context) const {
  return execute(read(args), context);
}

void ToolContext::emit(std::string_view event, std::string_view payload_json) const {
  if (!app.emit) return;
  try {
    app.emit(event, payload_json);
  } catch (...) {
    // Dropped without a log line: a window that cannot be reached does not fail the call.
  }
}

ToolDefinition mcp_tool_definition(const McpToolRef& tool) {
  // Server "files" and tool "read" give "mcp__files__read".
  return ToolDefinition{"mcp__" + tool.server_id + "__" + tool.tool_name, tool.description,
                        tool.input_schema, false};
}

}  // namespace quenlow::services::tools
