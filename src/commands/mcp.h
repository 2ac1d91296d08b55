// The MCP server commands: the market, installing and disconnecting, the servers and their tools.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/command_spec.h"
#include "records/mcp.h"
#include "support/json/record.h"

namespace quenlow::core {
class App;
}

namespace quenlow::db {
class Pool;
}

namespace quenlow::services::mcp {
class McpManager;
}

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

// The market with an installed flag per row (any saved server of that id, enabled or not).
std::vector<records::McpMarketEntry> mcp_market_list(db::Pool& pool);
// Connects the market server `id` and saves it as the last entry of the saved list (one entry
// per id). Throws "市场里不存在该服务: {id}" or the connect's error; then nothing is saved.
void mcp_install(services::mcp::McpManager& manager, db::Pool& pool, const McpServerIdArgs& args);
// Ends the server's connection, if any, and removes every saved entry of its id.
void mcp_disconnect_server(services::mcp::McpManager& manager, db::Pool& pool,
                           const McpServerIdArgs& args);
// The connected servers, in id order.
std::vector<records::McpServerStatus> mcp_list_servers(services::mcp::McpManager& manager);
// The tools `serverId` listed when it connected; [] when it is not connected.
std::vector<records::McpToolInfo> mcp_get_tools(services::mcp::McpManager& manager,
                                                const McpGetToolsArgs& args);

// The readable entries of the saved server list (the setting `mcp_servers`); empty when absent or
// not a JSON array. An entry that cannot be read is left out here, logged at WARN, and kept as it
// is by every later install and disconnect. Never throws.
std::vector<records::McpServerConfig> load_mcp_servers(const db::Pool& pool);
// Stores the whole list; a failure is logged at WARN "save mcp servers failed: {}". Never
// throws.
void save_mcp_servers(const db::Pool& pool, const std::vector<records::McpServerConfig>& servers);
// The start-up task: connects every enabled saved server in list order, one after the other; a
// failure is logged at WARN "restore mcp server {id} failed: {text}" and the next one follows.
// Nothing without a pool or a manager. Stops early when the process is ending.
void restore_mcp_servers(core::App& app);

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::mcp
