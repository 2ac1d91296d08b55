// The live MCP server connections, keyed by server id. The connection type belongs to the MCP
// client; each connection has its own lock, this map's lock is held only for lookups.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quenlow::services::mcp {

class McpConnection;

class McpManager {
 public:
  // The name commands know it by.
  static constexpr std::string_view kStateName = "manager";

  using Connection = std::shared_ptr<McpConnection>;

  // The connection of `server_id`, nullptr when none is connected. Any thread.
  Connection find(const std::string& server_id) const {
    std::lock_guard lock(mutex_);
    auto found = connections_.find(server_id);
    return found == connections_.end() ? nullptr : found->second;
  }

  // Adds or replaces a connection; answers the one it replaced, if any.
  Connection insert(const std::string& server_id, Connection connection) {
    std::lock_guard lock(mutex_);
    Connection& slot = connections_[server_id];
    std::swap(slot, connection);
    return connection;
  }

  // Removes a connection and answers it (nullptr when none was there).
  Connection remove(const std::string& server_id) {
    std::lock_guard lock(mutex_);
    auto found = connections_.find(server_id);
    if (found == connections_.end()) return nullptr;
    Connection connection = std::move(found->second);
    connections_.erase(found);
    return connection;
  }

  // A copy of every (id, connection) pair, in id order.
  std::vector<std::pair<std::string, Connection>> all() const {
    std::lock_guard lock(mutex_);
    return {connections_.begin(), connections_.end()};
  }

 private:
  mutable std::mutex mutex_;  // guards connections_
  std::map<std::string, Connection> connections_;
};

}  // namespace quenlow::services::mcp
