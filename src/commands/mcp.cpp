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

using SavedList = std::vector<records::SavedMcpServer>;

// The setting as stored, element by element; empty when absent or not a JSON array. Each element
// that cannot be read is kept as it is, with a WARN line (its text may hold secrets: not logged).
SavedList load_saved_list(const db::Pool& pool) {
  auto log = log::logger(kLogTarget);
  try {
    auto text = db::queries::get_setting(pool, kSettingKey);
    if (!text) return {};
    SavedList servers = records::McpServerConfig::read_saved_list(*text);
    for (std::size_t i = 0; i < servers.size(); ++i) {
      if (const auto* bad = std::get_if<records::UnreadableMcpServer>(&servers[i])) {
        log->warn("saved mcp server {} cannot be read and is kept as it is: {}", i, bad->error);
      }
    }
    return servers;
  } catch (const std::exception& error) {
    log->warn("saved mcp servers cannot be read: {}", error.what());
    return {};
  }
}

void store_saved_list(const db::Pool& pool, const SavedList& servers) {
  try {
    db::queries::set_setting(pool, kSettingKey,
                             records::McpServerConfig::serialize_saved_list(servers));
  } catch (const std::exception& error) {
    log::logger(kLogTarget)->warn("save mcp servers failed: {}", error.what());
  }
}

// Drops the readable entries of `id`; what cannot be read stays.
void remove_id(SavedList& servers, const std::string& id) {
  std::erase_if(servers, [&](const records::SavedMcpServer& server) {
    const auto* config = std::get_if<records::McpServerConfig>(&server);
    return config && config->id == id;
  });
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
  std::vector<records::McpServerConfig> servers;
  for (auto& server : load_saved_list(pool)) {
    if (auto* config = std::get_if<records::McpServerConfig>(&server)) {
      servers.push_back(std::move(*config));
    }
  }
  return servers;
}

void save_mcp_servers(const db::Pool& pool, const std::vector<records::McpServerConfig>& servers) {
  store_saved_list(pool, SavedList(servers.begin(), servers.end()));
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
  SavedList servers = load_saved_list(pool);
  remove_id(servers, config.id);
  servers.emplace_back(std::move(config));
  store_saved_list(pool, servers);
}

void mcp_disconnect_server(McpManager& manager, db::Pool& pool, const McpServerIdArgs& args) {
  manager.disconnect(args.id);
  std::lock_guard lock(manager.saved_list_mutex());
  SavedList servers = load_saved_list(pool);
  remove_id(servers, args.id);
  store_saved_list(pool, servers);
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
