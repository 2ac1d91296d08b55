/*
 * Turns a server config into a registered connection with its tools and resources already listed.
 * The exchanges run in a fixed order: initialize, the initialized notification, tools/list,
 * resources/list. A handshake error ends the attempt, while a listing error is tolerated as long
 * as the connection survives it. Registration comes last, so the manager receives a connection
 * only after its listings are set. Replies are read leniently: malformed entries are dropped one
 * by one instead of failing the list.
 */
#include "services/mcp/connect.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "services/mcp/mcp_error.h"
#include "services/mcp/mcp_manager.h"
#include "support/log/logger.h"

namespace quenlow::services::mcp {
namespace {

constexpr std::string_view kLogTarget = "quenlow::services::mcp";

// Null covers both a missing key and a value of another type. The pointer refers into `object`, so
// it must not outlive it.
const std::string* text_member(const json::Value& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

// The entries of `result[member]` read by `read_entry`; empty unless it is an array.
template <class Entry, class ReadEntry>
std::vector<Entry> list_entries(const json::Value& result, const char* member,
                                ReadEntry read_entry) {
  std::vector<Entry> entries;
  if (!result.is_object()) return entries;
  auto found = result.find(member);
  if (found == result.end() || !found->is_array()) return entries;
  for (const auto& element : *found) {
    // A rejected entry costs only itself and the rest keep their order: [{"name":"a"},{"x":1}]
    // read as tools gives the single tool "a".
    if (auto entry = read_entry(element)) entries.push_back(std::move(*entry));
  }
  return entries;
}

// A server that left during the handshake failed to start: its own last words say why.
[[noreturn]] void fail_handshake(McpConnection& connection, const std::string& error) {
  // The exit message takes precedence over `error`, which would often say only that the exchange
  // broke off.
  if (auto said = connection.exit_message()) {
    throw McpError(fmt::format("启动 MCP 服务器失败: {}", *said));
  }
  throw McpError(error);
}

}  // namespace

json::Value initialize_params() {
  // The nested braces become JSON objects because each inner list is a pair starting with a
  // string. The empty capabilities need an explicit object(), since bare braces would give null.
  return {{"protocolVersion", "2024-11-05"},
          {"capabilities", json::Value::object()},
          {"clientInfo", {{"name", "Quenlow"}, {"version", "0.1.0"}}}};
}

std::optional<records::McpToolInfo> mcp_tool_from_value(const json::Value& entry) {
  if (!entry.is_object()) return std::nullopt;
  const std::string* name = text_member(entry, "name");
  if (!name) return std::nullopt;
  records::McpToolInfo tool;
  tool.name = *name;
  if (const std::string* description = text_member(entry, "description")) {
    tool.description = *description;
  }
  auto schema = entry.find("inputSchema");
  // A missing schema becomes an empty object, whereas one that is present is copied whatever its
  // JSON type.
  tool.input_schema = schema == entry.end() ? json::Value::object() : *schema;
  return tool;
}

std::optional<McpResourceInfo> mcp_resource_from_value(const json::Value& entry) {
  if (!entry.is_object()) return std::nullopt;
  const std::string* uri = text_member(entry, "uri");
  const std::string* name = text_member(entry, "name");
  // Both texts are required, while a description or MIME type of the wrong type is just left
  // unset.
  if (!uri || !name) return std::nullopt;
  McpResourceInfo resource{*uri, *name, std::nullopt, std::nullopt};
  if (const std::string* description = text_member(entry, "description")) {
    resource.description = *description;
  }
  if (const std::string* mime_type = text_member(entry, "mimeType")) {
    resource.mime_type = *mime_type;
  }
  return resource;
}

std::string windows_program_name(std::string_view command) {
  if (command.find_first_of("/\\") != std::string_view::npos) return std::string(command);
  auto dot = command.rfind('.');
  // A dot in first place does not count as starting an extension, so ".exe" becomes ".exe.cmd".
  // Likewise "npx" becomes "npx.cmd" and "tool.v2" becomes "tool.v2.cmd", but "node.EXE" stays as
  // it is.
  if (dot != std::string_view::npos && dot > 0) {
    std::string extension(command.substr(dot + 1));
    // Taking the character as unsigned matters: std::tolower is undefined for negative values,
    // which bytes outside ASCII can be where char is signed.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "exe" || extension == "cmd" || extension == "bat") {
      return std::string(command);
    }
  }
  return std::string(command) + ".cmd";
}

std::string program_for(std::string_view command) {
#ifdef _WIN32
  return windows_program_name(command);
#else
  return std::string(command);
#endif
}

void connect_mcp_server(records::McpServerConfig config, McpManager& manager) {
  auto log = log::logger(kLogTarget);
  log->info("Connecting to MCP server: {} ({})", config.name, config.command);
  // Worked out before the config is moved into the connection; from then on the config is read
  // through connection->config().
  std::string program = program_for(config.command);
  // Closed by its destructor on every failure path below.
  std::shared_ptr<McpConnection> connection =
      McpConnection::start(std::move(config), program, manager.timeouts());

  try {
    // The reply is awaited but its content is not looked at, so no protocol version is compared.
    // The notification may follow only once initialize has been answered.
    mcp_request(*connection, "initialize", initialize_params());
    connection->notify("notifications/initialized");
  } catch (const McpError& error) {
    fail_handshake(*connection, error.what());
  }

  std::vector<records::McpToolInfo> tools;
  std::string listing_error;
  try {
    tools = list_entries<records::McpToolInfo>(mcp_request(*connection, "tools/list"), "tools",
                                               mcp_tool_from_value);
  } catch (const McpError& error) {
    log->warn("Failed to list tools: {}", error.what());
    listing_error = error.what();
  }
  std::vector<McpResourceInfo> resources;
  // Skipped when the tools listing already ended the connection, so the error kept is the one that
  // ended it.
  if (connection->check_alive()) {
    try {
      resources = list_entries<McpResourceInfo>(mcp_request(*connection, "resources/list"),
                                                "resources", mcp_resource_from_value);
    } catch (const McpError& error) {
      log->warn("Failed to list resources: {}", error.what());
      // The first listing error wins; a later one is logged but does not replace it.
      if (listing_error.empty()) listing_error = error.what();
    }
  }
  // A listing that ended the connection (the server left, timed out, or overran the line cap)
  // leaves nothing to register.
  if (!connection->check_alive()) {
    // Both listings can succeed and the server still be gone by now, in which case there is no
    // error text yet and one is made from the id.
    if (listing_error.empty()) {
      listing_error = fmt::format("MCP server '{}' not connected", connection->config().id);
    }
    fail_handshake(*connection, listing_error);
  }
  // Set before registering, because other threads can reach the connection through the manager
  // afterwards.
  connection->set_listings(std::move(tools), std::move(resources));
  manager.register_connection(std::move(connection));
}

}  // namespace quenlow::services::mcp
