// The live MCP server connections, keyed by server id. Each connection has its own lock for its
// exchanges; this map's lock is held only for lookups, inserts and copies (and to reap a server
// found gone), so a slow server never holds up the others, the commands or the window.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/mcp.h"
#include "services/mcp/mcp_connection.h"

namespace quenlow::services::mcp {

class McpManager {
 public:
  // The name commands know it by.
  static constexpr std::string_view kStateName = "manager";

  using Connection = std::shared_ptr<McpConnection>;

  // `timeouts` are those of every connection made for this registry.
  explicit McpManager(McpTimeouts timeouts = {}) : timeouts_(timeouts) {}
  McpManager(const McpManager&) = delete;
  McpManager& operator=(const McpManager&) = delete;

  const McpTimeouts& timeouts() const { return timeouts_; }

  // The connection of `server_id`, nullptr when none is connected. A connection that has ended
  // (its server exited, timed out or broke the line protocol) is dropped here and in all(), so
  // it is no longer listed and its calls fail at once. Any thread.
  Connection find(const std::string& server_id) const;
  // Adds or replaces a connection; answers the one it replaced, if any (still running).
  Connection insert(const std::string& server_id, Connection connection);
  // Removes a connection and answers it (nullptr when none was there).
  Connection remove(const std::string& server_id);
  // A copy of every (id, connection) pair, in id order.
  std::vector<std::pair<std::string, Connection>> all() const;

  // Registers a connected server in place of any connection of its id, and closes the one it
  // replaced (after the map's lock is released). Any thread.
  void register_connection(Connection connection);
  // Removes the server of `server_id` and closes it; nothing when none is connected.
  void disconnect(const std::string& server_id);
  // The tools `server_id` listed when it connected; empty when it is not connected.
  std::vector<records::McpToolInfo> get_tools(const std::string& server_id) const;
  // One status per connected server, in id order.
  std::vector<records::McpServerStatus> list_servers() const;

  // Serialises the load-change-save sequences of the saved server list, so two commands never
  // write back each other's stale copy. Held only around those sequences.
  std::mutex& saved_list_mutex() { return saved_list_mutex_; }

 private:
  const McpTimeouts timeouts_;
  mutable std::mutex mutex_;                               // guards connections_
  mutable std::map<std::string, Connection> connections_;  // ended ones dropped on lookup
  std::mutex saved_list_mutex_;
};

}  // namespace quenlow::services::mcp
