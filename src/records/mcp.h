// MCP records: configured servers (the setting `mcp_servers`), the answers of the MCP
// commands, and the JSON-RPC lines exchanged with a server. Keys are the field names.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/json/record.h"

namespace quenlow::records {

// An element of the saved server list that cannot be read as a McpServerConfig: its JSON text,
// kept as it is, and why it could not be read.
struct UnreadableMcpServer {
  std::string text;
  std::string error;
};

// One configured MCP server; read and written.
struct McpServerConfig {
  std::string id;
  std::string name;
  std::string command;
  std::vector<std::string> args;                          // may be empty, never null
  std::optional<std::map<std::string, std::string>> env;  // written as null when none
  bool enabled = false;

  // One record; throws json::Error.
  static McpServerConfig deserialize(std::string_view text);
  // A JSON array of records, in array order; one bad element fails the whole list.
  static std::vector<McpServerConfig> read_list(std::string_view text);
  // A JSON array element by element, in array order: a record where the element reads as one,
  // else the element's own text. Throws json::Error when the text is no JSON array.
  static std::vector<std::variant<McpServerConfig, UnreadableMcpServer>> read_saved_list(
      std::string_view text);
  // Compact JSON.
  std::string serialize() const;
  static std::string serialize_list(const std::vector<McpServerConfig>& servers);
  // The array again: records written compact, unreadable elements as their own text.
  static std::string serialize_saved_list(
      const std::vector<std::variant<McpServerConfig, UnreadableMcpServer>>& servers);

  static constexpr auto json_record() {
    return json::record("McpServerConfig", json::field("id", &McpServerConfig::id),
                        json::field("name", &McpServerConfig::name),
                        json::field("command", &McpServerConfig::command),
                        json::field("args", &McpServerConfig::args),
                        json::field("env", &McpServerConfig::env),
                        json::field("enabled", &McpServerConfig::enabled));
  }
};

// One element of the saved server list.
using SavedMcpServer = std::variant<McpServerConfig, UnreadableMcpServer>;

// One tool a connected server offers; written only.
struct McpToolInfo {
  std::string name;
  std::optional<std::string> description;
  json::Value input_schema;  // the server's `inputSchema`, members written sorted by key

  std::string serialize() const;

  static constexpr auto json_record() {
    return json::record("McpToolInfo", json::field("name", &McpToolInfo::name),
                        json::field("description", &McpToolInfo::description),
                        json::field("input_schema", &McpToolInfo::input_schema));
  }
};

// One connected server as the server list shows it; written only.
struct McpServerStatus {
  std::string id;
  std::string name;
  std::uint64_t tools_count = 0;
  std::uint64_t resources_count = 0;
  bool connected = true;

  std::string serialize() const;

  static constexpr auto json_record() {
    return json::record("McpServerStatus", json::field("id", &McpServerStatus::id),
                        json::field("name", &McpServerStatus::name),
                        json::field("tools_count", &McpServerStatus::tools_count),
                        json::field("resources_count", &McpServerStatus::resources_count),
                        json::field("connected", &McpServerStatus::connected));
  }
};

// One entry of the built-in market with its two flags; written only.
struct McpMarketEntry {
  std::string id;
  std::string name;
  std::string description;
  std::string command;
  std::vector<std::string> args;
  bool needs_node = false;  // true exactly when `command` is "npx"
  bool installed = false;

  std::string serialize() const;

  static constexpr auto json_record() {
    return json::record("McpMarketEntry", json::field("id", &McpMarketEntry::id),
                        json::field("name", &McpMarketEntry::name),
                        json::field("description", &McpMarketEntry::description),
                        json::field("command", &McpMarketEntry::command),
                        json::field("args", &McpMarketEntry::args),
                        json::field("needs_node", &McpMarketEntry::needs_node),
                        json::field("installed", &McpMarketEntry::installed));
  }
};

// One request line to a server; written only.
struct JsonRpcRequest {
  std::string jsonrpc = "2.0";
  std::uint64_t id = 0;
  std::string method;
  std::optional<json::Value> params;  // left out entirely when none

  // Compact JSON with no line break in it (the caller adds the line feed).
  std::string serialize() const;

  static constexpr auto json_record() {
    return json::record("JsonRpcRequest", json::field("jsonrpc", &JsonRpcRequest::jsonrpc),
                        json::field("id", &JsonRpcRequest::id),
                        json::field("method", &JsonRpcRequest::method),
                        json::field("params", &JsonRpcRequest::params, json::kSkipIfNone));
  }
};

// One answer line read from a server; read only. Nothing here checks `jsonrpc` or `id`.
struct JsonRpcResponse {
  std::string jsonrpc;
  std::optional<std::uint64_t> id;
  std::optional<json::Value> result;  // null reads as none
  std::optional<json::Value> error;   // null reads as none

  // One line; throws json::Error.
  static JsonRpcResponse deserialize(std::string_view line);

  static constexpr auto json_record() {
    return json::record("JsonRpcResponse", json::field("jsonrpc", &JsonRpcResponse::jsonrpc),
                        json::field("id", &JsonRpcResponse::id),
                        json::field("result", &JsonRpcResponse::result),
                        json::field("error", &JsonRpcResponse::error));
  }
};

}  // namespace quenlow::records
