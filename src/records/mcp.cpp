#include "records/mcp.h"

#include "support/json/io.h"

namespace quenlow::records {

McpServerConfig McpServerConfig::deserialize(std::string_view text) {
  return json::read<McpServerConfig>(text);
}

std::vector<McpServerConfig> McpServerConfig::read_list(std::string_view text) {
  return json::read<std::vector<McpServerConfig>>(text);
}

std::string McpServerConfig::serialize() const {
  return json::write(*this);
}

std::string McpServerConfig::serialize_list(const std::vector<McpServerConfig>& servers) {
  return json::write(servers);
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
