// A tool call's arguments, read once where they enter, the same way for the built-in tools and
// the MCP servers' tools, in the run and in its sub-agents. Pure but for the log; any thread.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "support/json/value.h"

namespace quenlow::services::agent {

// Arguments no repair can read: the call is not made, and the model gets this text as its error
// result ("arguments are not valid JSON: {the reader's description}").
struct UnreadableArguments {
  std::string error;
};

using ToolArguments = std::variant<json::Value, UnreadableArguments>;

// The argument object of a call of `tool_name`: the text parsed, else its repair (logged as a
// warning "Tool {} arguments repaired: {} -> {}"); blank text is {}. A JSON string that holds an
// object gives that object, any other value {}. UnreadableArguments when nothing can be read.
ToolArguments read_tool_arguments(std::string_view tool_name, std::string_view text);

}  // namespace quenlow::services::agent
