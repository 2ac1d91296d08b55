// The debug rendering of a JSON value, as the "MCP 错误: {}" text shows a server's error member:
// Null, Bool(true), Number(1), String("a\n"), Array [..], Object {"k": ..} with keys in order.
#pragma once

#include <string>

#include "support/json/value.h"

namespace quenlow::services::mcp {

// Pure; never throws.
std::string debug_render(const json::Value& value);

}  // namespace quenlow::services::mcp
