// The tool calls of an answer put in order for the conversation: ids filled in, argument texts
// repaired for the assistant message.
#pragma once

#include <string>
#include <vector>

#include "records/chat_completion_message.h"
#include "services/agent/run/model_reply.h"

namespace quenlow::services::agent {

// The calls in ascending key order; a call without id gets "call_{uuid v4}".
std::vector<StreamedToolCall> assemble_streamed_tool_calls(const ToolCallTable& table);

// One {"function": {"arguments": repaired, "name"}, "id", "type": "function"} per call; a
// repair is logged as a warning.
std::vector<records::ToolCall> message_tool_calls(const std::vector<StreamedToolCall>& calls);

// The assistant message that carries the calls.
records::ChatCompletionMessage assistant_tool_call_message(std::string content,
                                                           std::string reasoning,
                                                           std::vector<records::ToolCall> calls);

}  // namespace quenlow::services::agent
