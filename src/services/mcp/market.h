// The market: five MCP servers the user installs with one action, each started with `npx -y`
// and a package pinned to a version known to work with this client.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "records/mcp.h"

namespace quenlow::services::mcp {

struct McpMarketRow {
  std::string_view id;
  std::string_view name;
  std::string_view description;
  std::string_view command;
  std::span<const std::string_view> args;
};

// The rows in their fixed order: context7, mcp-memory, sequential-thinking, mcp-filesystem,
// puppeteer.
std::span<const McpMarketRow> mcp_market();

// The row whose id is `id` byte for byte; nullptr when none.
const McpMarketRow* find_market_row(std::string_view id);

// The server config that installing `id` saves: the row's id, name, command and args (for
// "mcp-filesystem" plus the folder it may reach, `data_dir`, or "." when that is empty), no
// env, enabled. Throws McpError "市场里不存在该服务: {}" for an id that is no row's.
records::McpServerConfig market_server_config(std::string_view id,
                                              const std::filesystem::path& data_dir);

// The market as the front end lists it: each row with `needs_node` (command "npx") and
// `installed` (some saved server has its id, enabled or not).
std::vector<records::McpMarketEntry> market_entries(
    const std::vector<records::McpServerConfig>& saved);

}  // namespace quenlow::services::mcp
