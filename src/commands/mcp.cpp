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
#include "support/json/error.h"
#include "support/log/logger.h"

namespace quenlow::commands::mcp {
namespace {

using services::mcp::McpManager;

constexpr std::string_view kLogTarget = "quenlow::commands::mcp";
constexpr std::string_view kSettingKey = "mcp_servers";
// Where a saved text that is no list goes before a new list takes its place.
constexpr std::string_view kBackupKey = "mcp_servers.unreadable";

using SavedList = std::vector<records::SavedMcpServer>;

// The setting as it was read: its elements, and what a new list must not simply replace.
struct StoredList {
  SavedList servers{};
  std::optional<std::string> unreadable{};  // the stored text, when it is no JSON array
  bool read_failed = false;                 // the database did not answer: nothing known
};

// The setting as stored, element by element; empty when absent or not a JSON array. Each element
// that cannot be read is kept as it is, with a WARN line (its text may hold secrets: not logged).
StoredList read_stored_list(const db::Pool& pool) {
  auto log = log::logger(kLogTarget);
  std::optional<std::string> text;
  try {
    text = db::queries::get_setting(pool, kSettingKey);
  } catch (const std::exception& error) {
    log->warn("saved mcp servers cannot be read: {}", error.what());
    return {.read_failed = true};
  }
  if (!text) return {};
  StoredList stored;
  try {
    stored.servers = records::McpServerConfig::read_saved_list(*text);
  } catch (const json::Error& error) {
    log->warn("saved mcp servers are not a list: {}", error.what());
    return {.unreadable = std::move(text)};
  }
  for (std::size_t i = 0; i < stored.servers.size(); ++i) {
    if (const auto* bad = std::get_if<records::UnreadableMcpServer>(&stored.servers[i])) {
      log->warn("saved mcp server {} cannot be read and is kept as it is: {}", i, bad->error);
    }
  }
  return stored;
}

// Keeps `text` under the first free key of kBackupKey, kBackupKey.2, …; the key, none when it
// could not be stored.
std::optional<std::string> keep_aside(const db::Pool& pool, const std::string& text) {
  try {
    for (int n = 1;; ++n) {
      std::string key(kBackupKey);
      if (n > 1) key += "." + std::to_string(n);
      const std::optional<std::string> there = db::queries::get_setting(pool, key);
      if (there == text) return key;  // kept before
      if (there) continue;
      db::queries::set_setting(pool, key, text);
      return key;
    }
  } catch (const std::exception& error) {
    log::logger(kLogTarget)->warn("saved mcp servers cannot be kept aside: {}", error.what());
    return std::nullopt;
  }
}

// Writes `servers` over what `stored` was read from; a stored text that was no list is kept
// aside first, and one that could not be read at all is never written over.
void store_saved_list(const db::Pool& pool, const StoredList& stored, const SavedList& servers) {
  auto log = log::logger(kLogTarget);
  if (stored.read_failed) {
    log->warn("save mcp servers skipped: the saved list could not be read");
    return;
  }
  if (stored.unreadable) {
    const std::optional<std::string> key = keep_aside(pool, *stored.unreadable);
    if (!key) {
      log->warn("save mcp servers skipped: the saved text could not be kept aside");
      return;
    }
    log->warn("saved mcp servers that are not a list are kept under the setting {}", *key);
  }
  try {
    db::queries::set_setting(pool, kSettingKey,
                             records::McpServerConfig::serialize_saved_list(servers));
  } catch (const std::exception& error) {
    log->warn("save mcp servers failed: {}", error.what());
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
  for (auto& server : read_stored_list(pool).servers) {
    if (auto* config = std::get_if<records::McpServerConfig>(&server)) {
      servers.push_back(std::move(*config));
    }
  }
  return servers;
}

void save_mcp_servers(const db::Pool& pool, const std::vector<records::McpServerConfig>& servers) {
  store_saved_list(pool, read_stored_list(pool), SavedList(servers.begin(), servers.end()));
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
  const StoredList stored = read_stored_list(pool);
  SavedList servers = stored.servers;
  remove_id(servers, config.id);
  servers.emplace_back(std::move(config));
  store_saved_list(pool, stored, servers);
}

void mcp_disconnect_server(McpManager& manager, db::Pool& pool, const McpServerIdArgs& args) {
  manager.disconnect(args.id);
  std::lock_guard lock(manager.saved_list_mutex());
  const StoredList stored = read_stored_list(pool);
  SavedList servers = stored.servers;
  remove_id(servers, args.id);
  store_saved_list(pool, stored, servers);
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
