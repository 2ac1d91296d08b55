/*
 * Connects the chat's tool calls to the MCP servers: it lists the connected servers' tools, routes
 * a call to the server named inside the tool name, and notes which server a chat used. Both the
 * call and the note rely on split_mcp_tool_name() to find the server id. A call's reply is
 * flattened into one text with an error flag.
 */
#include "services/mcp/tool_bridge.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "db/pool.h"
#include "db/queries.h"
#include "services/mcp/mcp_error.h"
#include "services/mcp/mcp_manager.h"
#include "support/json/error.h"
#include "support/json/json.h"
#include "support/log/logger.h"

namespace quenlow::services::mcp {
namespace {

constexpr std::string_view kSeparator = "__";

// The text items of "content", joined; none when "content" is no array.
std::optional<std::string> content_text(const json::Value& result) {
  if (!result.is_object()) return std::nullopt;
  auto content = result.find("content");
  if (content == result.end() || !content->is_array()) return std::nullopt;
  // An array without text items gives an empty string, not none, so call_mcp_tool() does not fall
  // back to dumping the JSON.
  std::string text;
  bool first = true;
  for (const auto& item : *content) {
    if (!item.is_object()) continue;
    auto member = item.find("text");
    if (member == item.end() || !member->is_string()) continue;
    if (!first) text += '\n';
    first = false;
    text += member->get_ref<const std::string&>();
  }
  return text;
}

bool flagged_error(const json::Value& result) {
  if (!result.is_object()) return false;
  auto flag = result.find("isError");
  return flag != result.end() && flag->is_boolean() && flag->get<bool>();
}

}  // namespace

// The part before the first separator is not checked, and later separators stay in the tool's
// name. "mcp__files__read__all" has separators at 3 and 10, giving server "files" (offset 5,
// length 5) and tool "read__all".
std::optional<McpToolName> split_mcp_tool_name(std::string_view name) {
  auto first = name.find(kSeparator);
  if (first == std::string_view::npos) return std::nullopt;
  auto second = name.find(kSeparator, first + kSeparator.size());
  if (second == std::string_view::npos) return std::nullopt;
  std::string_view server =
      name.substr(first + kSeparator.size(), second - first - kSeparator.size());
  std::string_view tool = name.substr(second + kSeparator.size());
  return McpToolName{std::string(server), std::string(tool)};
}

std::vector<tools::McpToolRef> collect_mcp_tools(const McpManager* manager) {
  std::vector<tools::McpToolRef> refs;
  if (!manager) return refs;
  for (const auto& [id, connection] : manager->all()) {
    for (const auto& tool : connection->tools()) {
      refs.push_back({id, tool.name, tool.description.value_or(""), tool.input_schema});
    }
  }
  return refs;
}

// An McpError and the failures found before the call come back as an outcome whose first field,
// the error flag, is true, so the caller has a text to show in those cases too.
McpCallOutcome call_mcp_tool(McpManager* manager, std::string_view tool_name,
                             json::Value arguments) {
  auto name = split_mcp_tool_name(tool_name);
  if (!name) return {true, fmt::format("Invalid MCP tool name: {}", tool_name)};
  if (!manager) return {true, "MCP manager not available"};
  // The shared pointer keeps the connection object alive during the call, even if the server is
  // disconnected meanwhile.
  auto connection = manager->find(name->server_id);
  if (!connection) return {true, fmt::format("MCP server '{}' not connected", name->server_id)};
  json::Value result;
  try {
    result =
        mcp_request(*connection, "tools/call",
                    json::Value{{"arguments", std::move(arguments)}, {"name", name->tool_name}});
  } catch (const McpError& error) {
    return {true, error.what()};
  }
  std::optional<std::string> text = content_text(result);
  if (!text) text = json::dump(result, json::Style::kIndented);
  return {flagged_error(result), std::move(*text)};
}

// The answer says whether the name has the MCP form, not whether the reference was stored: a
// database failure is only logged and still gives true.
bool record_mcp_reference(const db::Pool& pool, const std::string& chat_id,
                          std::string_view tool_name) {
  auto name = split_mcp_tool_name(tool_name);
  if (!name) return false;
  try {
    db::queries::add_agent_ref(pool, chat_id, "mcp", name->server_id);
  } catch (const std::exception& error) {
    log::logger("quenlow::services::mcp")
        ->warn("Failed to record mcp ref for chat {}: {}", chat_id, error.what());
  }
  return true;
}

}  // namespace quenlow::services::mcp
