#include "commands/mcp.h"

#include <vector>

#include "core/command.h"
#include "db/pool.h"
#include "records/mcp.h"
#include "services/mcp/mcp_manager.h"

namespace quenlow::commands::mcp {

constexpr core::CommandSpec kCommands[] = {
    core::planned<std::vector<records::McpMarketEntry>(db::Pool&)>("mcp_market_list", core::kAsync),
    core::planned<void(services::mcp::McpManager&, db::Pool&, const McpServerIdArgs&)>(
        "mcp_install", core::kAsync),
    core::planned<void(services::mcp::McpManager&, db::Pool&, const McpServerIdArgs&)>(
        "mcp_disconnect_server", core::kAsync),
    core::planned<std::vector<records::McpServerStatus>(services::mcp::McpManager&)>(
        "mcp_list_servers", core::kAsync),
    core::planned<std::vector<records::McpToolInfo>(
        services::mcp::McpManager&, const McpGetToolsArgs&)>("mcp_get_tools", core::kAsync),
};

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::mcp
