// Connecting an MCP server: start it, run the handshake, list its tools and resources, and
// register the finished connection.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records/mcp.h"
#include "services/mcp/mcp_connection.h"
#include "support/json/value.h"

namespace quenlow::services::mcp {

class McpManager;

// The "initialize" params: protocol 2024-11-05, no capabilities, client "Quenlow" "0.1.0".
json::Value initialize_params();

// One entry of a tools/list answer; none unless it is an object with a text "name".
std::optional<records::McpToolInfo> mcp_tool_from_value(const json::Value& entry);
// One entry of a resources/list answer; none unless "uri" and "name" are texts.
std::optional<McpResourceInfo> mcp_resource_from_value(const json::Value& entry);

// The program a Windows build starts for `command`: unchanged when it has the extension exe,
// cmd or bat (any case) or holds a slash or backslash, else "{command}.cmd". Pure.
std::string windows_program_name(std::string_view command);
// The program this build starts: on Linux the command itself (a path, or a name on PATH).
std::string program_for(std::string_view command);

// Starts the server of `config`, runs initialize and the initialized notification, lists its
// tools and resources (a failed listing logs WARN "Failed to list tools: {}" / "Failed to list
// resources: {}" and leaves that list empty) and registers the connection, closing any earlier
// one of the same id. Throws McpError: "启动 MCP 服务器失败: {}" (the system's text, or the
// server's own last words when it left during the handshake), initialize's own error text, or
// the notification's system error; a failed server is closed and nothing is registered.
// Blocks the calling thread for the exchanges; takes the registry's lock only to insert.
void connect_mcp_server(records::McpServerConfig config, McpManager& manager);

}  // namespace quenlow::services::mcp
