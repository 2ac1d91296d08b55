// The MCP server commands: the market, installing and disconnecting, the servers and their tools.
#pragma once

#include <span>
#include <string>

#include "core/command_spec.h"
#include "support/json/record.h"

namespace quenlow::commands::mcp {

// A market entry's, and so a server's, id.
struct McpServerIdArgs {
  std::string id;

  static constexpr auto json_record() {
    return json::record("McpServerIdArgs", json::field("id", &McpServerIdArgs::id));
  }
};

struct McpGetToolsArgs {
  std::string server_id;

  static constexpr auto json_record() {
    return json::record("McpGetToolsArgs", json::field("serverId", &McpGetToolsArgs::server_id));
  }
};

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::mcp
