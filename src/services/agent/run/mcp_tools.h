// What a run needs of the connected MCP servers: their tools to offer, and one call by the
// model's name. The application's runs use the MCP registry (manager_mcp_tools); tests may give
// their own.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "services/tools/tool.h"
#include "services/tools/tool_definition.h"
#include "support/json/value.h"
#include "support/runtime/cancellation.h"

namespace quenlow::services::mcp {
class McpManager;
}

namespace quenlow::services::agent {

class McpTools {
 public:
  virtual ~McpTools() = default;

  // The tools of every connected server, copied now. Any thread.
  virtual std::vector<tools::McpToolRef> collect() const = 0;

  // Calls "mcp__{server}__{tool}" with the arguments as read_tool_arguments read them; an error
  // the server flags is a failure. Blocking, on the run's thread.
  virtual tools::ToolResult call(std::string_view name, const json::Value& arguments,
                                 const runtime::CancellationToken& token) const = 0;
};

// The tools and calls of the registry's connected servers (mcp/tool_bridge.h); `manager` none:
// no tools, and calls answer "MCP manager not available".
std::shared_ptr<const McpTools> manager_mcp_tools(std::shared_ptr<mcp::McpManager> manager);

// True for names of at least five bytes that begin with "mcp__".
inline bool is_mcp_tool_name(std::string_view name) {
  return name.starts_with("mcp__");
}

// A call through `mcp`, or, without one, as with no MCP registry.
tools::ToolResult call_mcp_tool(const McpTools* mcp, std::string_view name,
                                const json::Value& arguments,
                                const runtime::CancellationToken& token);

}  // namespace quenlow::services::agent
