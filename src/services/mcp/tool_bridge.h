// The bridge between an agent run and the MCP servers: the tools offered to the model, one
// "mcp__{server}__{tool}" call carried out, and the server recorded as a reference of the chat.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/tools/tool_definition.h"

namespace quenlow::db {
class Pool;
}

namespace quenlow::services::mcp {

class McpManager;

// A tool name taken apart: "mcp__{server}__{tool}", the tool keeping any further "__".
struct McpToolName {
  std::string server_id;
  std::string tool_name;
};

// Splits at "__" into at most three pieces from the left; none unless there are exactly three
// (the first piece is not looked at). Pure.
std::optional<McpToolName> split_mcp_tool_name(std::string_view name);

// Every tool of every connected server, servers in id order, tools in the server's order; empty
// without a manager. Holds the registry's lock only to copy. Any thread.
std::vector<tools::McpToolRef> collect_mcp_tools(const McpManager* manager);

// What one MCP tool call gave: the tool's text, or an error text for the model.
struct McpCallOutcome {
  bool is_error = false;
  std::string text;
};

// Carries out one call with the arguments as the caller read them: "Invalid MCP tool name: {}",
// "MCP manager not available", "MCP server '{}' not connected", or "tools/call" with
// {"arguments", "name"}; a transport or protocol failure is the client's error text. The success
// text is the result's text items joined by "\n", or the whole result as indented JSON without a
// "content" array. A result with "isError": true is an error outcome with that text. Blocks on the
// server's connection only (its time-out bounds the wait).
McpCallOutcome call_mcp_tool(McpManager* manager, std::string_view tool_name,
                             json::Value arguments);

// After a successful call: adds the reference (kind "mcp", the server part of the name) to the
// chat unless it has it. True when the name had three pieces, so the caller sends the chat's
// reference list ("agent:refs_updated"); a database failure is logged at WARN "Failed to
// record mcp ref for chat {}: {}" and still answers true.
bool record_mcp_reference(const db::Pool& pool, const std::string& chat_id,
                          std::string_view tool_name);

}  // namespace quenlow::services::mcp
