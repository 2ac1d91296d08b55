// The tool calls of an answer put in order for the conversation: ids filled in, argument texts
// repaired for the assistant message.
#pragma once

#include <string>
#include <vector>

#include "services/agent/answer.h"
#include "support/json/value.h"

namespace quenlow::services::agent {

// The calls in ascending key order; a call without id gets "call_{uuid v4}".
std::vector<StreamedToolCall> assemble_streamed_tool_calls(const ToolCallTable& table);

// One {"function": {"arguments": repaired, "name"}, "id", "type": "function"} per call; a
// repair is logged as a warning.
json::Value tool_calls_json(const std::vector<StreamedToolCall>& calls);

// The assistant message that carries the calls.
json::Value assistant_tool_call_message(std::string_view content, std::string_view reasoning,
                                        json::Value tool_calls);

// {"content": content, "role": "tool", "tool_call_id": id}
json::Value tool_result_message(std::string_view tool_call_id, std::string_view content);

}  // namespace quenlow::services::agent
