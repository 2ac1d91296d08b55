#include "commands/mcp.h"

#include <algorithm>
#include <mutex>

#include "core/app.h"
#include "core/command.h"
#include "core/data_dir.h"
#include "db/pool.h"
#include "db/queries.h"
#include "services/mcp/connect.h"
#include "services/mcp/market.h"
#include "services/mcp/mcp_manager.h"
#include "support/log/logger.h"

namespace quenlow::commands::mcp {
namespace {

using services::mcp::McpManager;

constexpr std::string_view kLogTarget = "quenlow::commands::mcp";
constexpr std::string_view kSettingKey = "mcp_servers";

void remove_id(std::vector<records::McpServerConfig>& servers, const std::string& id) {
  std::erase_if(servers, [&](const records::McpServerConfig& server) { return server.id == id; });
}

}  // namespace

constexpr core::CommandSpec kCommands[] = {
    core::command<&mcp_market_list>("mcp_market_list", core::kAsync),
    core::command<&mcp_install>("mcp_install", core::kAsync),
    core::command<&mcp_disconnect_server>("mcp_disconnect_server", core::kAsync),
    core::command<&mcp_list_servers>("mcp_list_servers", core::kAsync),
    core::command<&mcp_get_tools>("mcp_get_tools", core::kAsync),
};

std::vector<records::McpServerConfig> load_mcp_servers(const db::Pool& pool) {
  try {
    auto text = db::queries::get_setting(pool, kSettingKey);
    if (!text) return {};
    return records::McpServerConfig::read_list(*text);
  } catch (const std::exception&) {
    return {};  // unreadable: as if nothing were saved
  }
}

void save_mcp_servers(const db::Pool& pool, const std::vector<records::McpServerConfig>& servers) {
  try {
    db::queries::set_setting(pool, kSettingKey, records::McpServerConfig::serialize_list(servers));
  } catch (const std::exception& error) {
    log::logger(kLogTarget)->warn("save mcp servers failed: {}", error.what());
  }
}

void restore_mcp_servers(core::App& app) {
  auto pool = app.state<db::Pool>();
  auto manager = app.state<McpManager>();
  if (!pool || !manager) return;
  for (auto& server : load_mcp_servers(*pool)) {
    if (app.shutdown_token().is_cancelled()) return;
    if (!server.enabled) continue;
    std::string id = server.id;
    try {
      services::mcp::connect_mcp_server(std::move(server), *manager);
    } catch (const std::exception& error) {
      log::logger(kLogTarget)->warn("restore mcp server {} failed: {}", id, error.what());
    }
  }
}

std::vector<records::McpMarketEntry> mcp_market_list(db::Pool& pool) {
  return services::mcp::market_entries(load_mcp_servers(pool));
}

void mcp_install(McpManager& manager, db::Pool& pool, const McpServerIdArgs& args) {
  auto data_dir = core::resolve_app_data_dir();
  records::McpServerConfig config =
      services::mcp::market_server_config(args.id, data_dir.value_or(std::filesystem::path()));
  services::mcp::connect_mcp_server(config, manager);
  std::lock_guard lock(manager.saved_list_mutex());
  auto servers = load_mcp_servers(pool);
  remove_id(servers, config.id);
  servers.push_back(std::move(config));
  save_mcp_servers(pool, servers);
}

void mcp_disconnect_server(McpManager& manager, db::Pool& pool, const McpServerIdArgs& args) {
  manager.disconnect(args.id);
  std::lock_guard lock(manager.saved_list_mutex());
  auto servers = load_mcp_servers(pool);
  remove_id(servers, args.id);
  save_mcp_servers(pool, servers);
}

std::vector<records::McpServerStatus> mcp_list_servers(McpManager& manager) {
  return manager.list_servers();
}

std::vector<records::McpToolInfo> mcp_get_tools(McpManager& manager, const McpGetToolsArgs& args) {
  return manager.get_tools(args.server_id);
}

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::mcp
