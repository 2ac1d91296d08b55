// A tool as the model is offered it, and the tools of connected MCP servers.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "support/json/value.h"

namespace quenlow::services::tools {

struct ToolDefinition {
  std::string name;  // built-in name, or "mcp__{server}__{tool}"
  std::string description;
  json::Value parameters;  // the JSON schema of the arguments
  bool read_only = false;  // the tool's flag; false for MCP tools
};

// One tool of a connected MCP server.
struct McpToolRef {
  std::string server_id;
  std::string tool_name;
  std::string description;  // empty when the server gave none
  json::Value input_schema;
};

// "mcp__{server}__{tool}", the description, a copy of the schema, not read-only.
ToolDefinition mcp_tool_definition(const McpToolRef& tool);

}  // namespace quenlow::services::tools
