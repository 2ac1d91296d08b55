/*
 * Keeps the live connections in a map and hands out shared pointers, so a caller can go on using a
 * connection after it has left the map. Lookups drop connections that have ended. Replacing or
 * disconnecting takes the old connection out under the lock and closes it afterwards, because
 * closing may wait for the server.
 */
#include "services/mcp/mcp_manager.h"

namespace quenlow::services::mcp {

McpManager::Connection McpManager::find(const std::string& server_id) const {
  std::lock_guard lock(mutex_);
  auto found = connections_.find(server_id);
  if (found == connections_.end()) return nullptr;
  if (found->second->check_alive()) return found->second;
  connections_.erase(found);
  return nullptr;
}

McpManager::Connection McpManager::insert(const std::string& server_id, Connection connection) {
  std::lock_guard lock(mutex_);
  // A new id gets a null slot, so the swap leaves nullptr to return when nothing was replaced.
  Connection& slot = connections_[server_id];
  std::swap(slot, connection);
  return connection;
}

McpManager::Connection McpManager::remove(const std::string& server_id) {
  std::lock_guard lock(mutex_);
  auto found = connections_.find(server_id);
  if (found == connections_.end()) return nullptr;
  // Moved out first, so erasing the entry cannot destroy the connection and close it under the
  // map's lock.
  Connection connection = std::move(found->second);
  connections_.erase(found);
  return connection;
}

std::vector<std::pair<std::string, McpManager::Connection>> McpManager::all() const {
  std::lock_guard lock(mutex_);
  std::erase_if(connections_, [](const auto& entry) { return !entry.second->check_alive(); });
  return {connections_.begin(), connections_.end()};
}

void McpManager::register_connection(Connection connection) {
  // Copied before the pointer is moved from in the call below.
  std::string id = connection->config().id;
  if (Connection replaced = insert(id, std::move(connection))) replaced->close();
}

void McpManager::disconnect(const std::string& server_id) {
  if (Connection removed = remove(server_id)) removed->close();
}

std::vector<records::McpToolInfo> McpManager::get_tools(const std::string& server_id) const {
  Connection connection = find(server_id);
  return connection ? connection->tools() : std::vector<records::McpToolInfo>{};
}

std::vector<records::McpServerStatus> McpManager::list_servers() const {
  std::vector<records::McpServerStatus> statuses;
  for (const auto& [id, connection] : all()) {
    // The status is always true because all() has just dropped the ended connections.
    statuses.push_back({connection->config().id, connection->config().name,
                        connection->tools().size(), connection->resources().size(), true});
  }
  return statuses;
}

}  // namespace quenlow::services::mcp
