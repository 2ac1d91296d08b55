/*
 * Turns the calls gathered from a streamed answer into the records the conversation carries. The
 * ids have to be settled first by assemble_streamed_tool_calls, since message_tool_calls copies
 * each id as it finds it; the assistant message then takes the finished list.
 */
#include "services/agent/run/tool_calls.h"

#include "services/repair_json/repair_json.h"
#include "support/log/logger.h"
#include "support/text/utf8.h"
#include "support/uuid/uuid.h"

namespace quenlow::services::agent {

std::vector<StreamedToolCall> assemble_streamed_tool_calls(const ToolCallTable& table) {
  std::vector<StreamedToolCall> calls;
  calls.reserve(table.size());
  for (const auto& [key, call] : table) {
    calls.push_back(call);
    // The new id goes into the copy, and the table keeps its empty one. Assembling the same table
    // twice would therefore give such a call two different ids, so one assembled list has to serve
    // both message and results.
    if (calls.back().id.empty()) calls.back().id = "call_" + uuid::new_v4();
  }
  return calls;
}

std::vector<records::ToolCall> message_tool_calls(const std::vector<StreamedToolCall>& calls) {
  std::vector<records::ToolCall> out;
  out.reserve(calls.size());
  for (const StreamedToolCall& call : calls) {
    std::string repaired = tools::repair_json(call.arguments);
    // Only the message gets the repaired text; `calls` keeps the arguments as they were streamed.
    if (repaired != call.arguments) {
      log::logger("quenlow::services::agent")
          ->warn("Tool {} arguments repaired for message: {} -> {}", call.name,
                 text::truncate_bytes(call.arguments, 120), text::truncate_bytes(repaired, 120));
    }
    out.push_back({{std::move(repaired), call.name}, call.id, "function"});
  }
  return out;
}

records::ChatCompletionMessage assistant_tool_call_message(std::string content,
                                                           std::string reasoning,
                                                           std::vector<records::ToolCall> calls) {
  records::ChatCompletionMessage message =
      records::assistant_message(std::move(content), std::move(reasoning));
  message.tool_calls = std::move(calls);
  return message;
}

}  // namespace quenlow::services::agent
