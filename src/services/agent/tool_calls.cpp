/*
 * Turns the table of streamed tool calls into an ordered list and builds the conversation messages
 * around it: the assistant message that carries the calls and the tool message that answers one of
 * them by its id.
 */
#include "services/agent/tool_calls.h"

#include <nlohmann/json.hpp>

#include "services/agent/history.h"
#include "services/tools/repair_json.h"
#include "support/log/logger.h"
#include "support/text/utf8.h"
#include "support/uuid/uuid.h"

namespace quenlow::services::agent {

std::vector<StreamedToolCall> assemble_streamed_tool_calls(const ToolCallTable& table) {
  std::vector<StreamedToolCall> calls;
  calls.reserve(table.size());
  for (const auto& [key, call] : table) {
    calls.push_back(call);
    // The id is set on the copy, not in the table, so a second assembly would invent different
    // ids; use one list for the message and the results alike.
    if (calls.back().id.empty()) calls.back().id = "call_" + uuid::new_v4();
  }
  return calls;
}

json::Value tool_calls_json(const std::vector<StreamedToolCall>& calls) {
  json::Value elements = json::Value::array();
  for (const StreamedToolCall& call : calls) {
    // The repaired text goes into the message alone; call.arguments keeps what the model sent.
    std::string repaired = tools::repair_json(call.arguments);
    if (repaired != call.arguments) {
      log::logger("quenlow::services::agent")
          ->warn("Tool {} arguments repaired for message: {} -> {}", call.name,
                 text::truncate_bytes(call.arguments, 120), text::truncate_bytes(repaired, 120));
    }
    elements.push_back(json::Value{{"function", {{"arguments", repaired}, {"name", call.name}}},
                                   {"id", call.id},
                                   {"type", "function"}});
  }
  return elements;
}

json::Value assistant_tool_call_message(std::string_view content, std::string_view reasoning,
                                        json::Value tool_calls) {
  // The calls are added to the ordinary assistant message, so text and reasoning take the same
  // form with or without calls.
  json::Value message = assistant_message(content, reasoning);
  message["tool_calls"] = std::move(tool_calls);
  return message;
}

json::Value tool_result_message(std::string_view tool_call_id, std::string_view content) {
  return json::Value{{"content", content}, {"role", "tool"}, {"tool_call_id", tool_call_id}};
}

}  // namespace quenlow::services::agent
