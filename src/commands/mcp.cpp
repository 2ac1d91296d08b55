#include "commands/mcp.h"

#include <vector>

#include "app/command/command.h"
#include "app/state/mcp_manager.h"
#include "db/pool.h"
#include "records/mcp.h"

namespace quenlow::commands::mcp {

constexpr app::CommandSpec kCommands[] = {
    app::planned<std::vector<records::McpMarketEntry>(db::Pool&)>("mcp_market_list", app::kAsync),
    app::planned<void(app::McpManager&, db::Pool&, const McpServerIdArgs&)>("mcp_install",
                                                                            app::kAsync),
    app::planned<void(app::McpManager&, db::Pool&, const McpServerIdArgs&)>("mcp_disconnect_server",
                                                                            app::kAsync),
    app::planned<std::vector<records::McpServerStatus>(app::McpManager&)>("mcp_list_servers",
                                                                          app::kAsync),
    app::planned<std::vector<records::McpToolInfo>(app::McpManager&, const McpGetToolsArgs&)>(
        "mcp_get_tools", app::kAsync),
};

std::span<const app::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::mcp
