/*
 * Converts MCP records to and from JSON. The saved server list is read element by element, so an
 * entry that does not fit the record is kept as text and survives being written back.
 */
#include "records/mcp.h"

#include "support/json/io.h"

namespace quenlow::records {

McpServerConfig McpServerConfig::deserialize(std::string_view text) {
  return json::read<McpServerConfig>(text);
}

std::vector<McpServerConfig> McpServerConfig::read_list(std::string_view text) {
  return json::read<std::vector<McpServerConfig>>(text);
}

std::vector<SavedMcpServer> McpServerConfig::read_saved_list(std::string_view text) {
  json::TextReader reader(text);
  std::vector<SavedMcpServer> servers;
  reader.begin_array();
  while (reader.next_element()) {
    const std::size_t start = reader.offset();
    // Moves past the element whatever its form, so the two offsets bound its text and the outer
    // reader is ready for the next one even if the read below fails. It stands outside the try, so
    // an error thrown here ends the whole read.
    reader.skip();
    const std::string_view element = text.substr(start, reader.offset() - start);
    try {
      servers.emplace_back(json::read<McpServerConfig>(element));
    } catch (const json::Error& error) {
      // The text is copied because `element` only views the caller's buffer, which may not outlive
      // the list.
      servers.emplace_back(UnreadableMcpServer{std::string(element), error.what()});
    }
  }
  reader.end_array();
  reader.finish();
  return servers;
}

std::string McpServerConfig::serialize() const {
  return json::write(*this);
}

std::string McpServerConfig::serialize_list(const std::vector<McpServerConfig>& servers) {
  return json::write(servers);
}

std::string McpServerConfig::serialize_saved_list(const std::vector<SavedMcpServer>& servers) {
  std::string out = "[";
  for (const SavedMcpServer& server : servers) {
    // `out` starts as the bracket alone, so a greater size means an element was already written.
    if (out.size() > 1) out += ',';
    if (const auto* config = std::get_if<McpServerConfig>(&server)) {
      out += config->serialize();
    } else {
      // Inserted verbatim, so it must be one complete JSON value, as read_saved_list() stores it;
      // writing it as a JSON string would change the element.
      out += std::get<UnreadableMcpServer>(server).text;
    }
  }
  out += ']';
  return out;
}

std::string McpToolInfo::serialize() const {
  return json::write(*this);
}

std::string McpServerStatus::serialize() const {
  return json::write(*this);
}

std::string McpMarketEntry::serialize() const {
  return json::write(*this);
}

std::string JsonRpcRequest::serialize() const {
  return json::write(*this);
}

JsonRpcResponse JsonRpcResponse::deserialize(std::string_view line) {
  return json::read<JsonRpcResponse>(line);
}

}  // namespace quenlow::records
