// The one error type of the MCP client: what() is the text the caller shows or hands on.
#pragma once

#include <stdexcept>
#include <string>

namespace quenlow::services::mcp {

class McpError : public std::runtime_error {
 public:
  explicit McpError(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace quenlow::services::mcp
