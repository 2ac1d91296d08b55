#include "services/agent/turn_outcome.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "services/agent/agent_error.h"
#include "services/tools/repair_json.h"
#include "support/json/json.h"
#include "support/json/lookup.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::agent {
namespace {

// Valid JSON from the repair that opens with "{" is an object.
bool repairs_to_object(std::string_view arguments) {
  const std::string repaired = tools::repair_json(arguments);
  const std::string_view trimmed = text::trim(repaired);
  return !trimmed.empty() && trimmed.front() == '{';
}

bool call_is_broken(const StreamedToolCall& call) {
  return text::trim(call.name).empty() || text::trim(call.arguments).empty() ||
         !repairs_to_object(call.arguments);
}

bool calls_are_broken(const ToolCallTable& table) {
  if (table.size() > kMaxToolCallsPerAnswer) return true;
  for (const auto& [key, call] : table) {
    if (call_is_broken(call)) return true;
  }
  return false;
}

void dump_tool_calls(std::string& out, const json::Value& calls) {
  for (const json::Value& call : calls) {
    const json::Value* function = json::find_member(call, "function");
    const std::string* name = function ? json::find_string(*function, "name") : nullptr;
    const json::Value* arguments = function ? json::find_member(*function, "arguments") : nullptr;
    const std::string args_text = arguments ? json::dump(*arguments) : std::string();
    out += "tc(name=" + (name ? *name : std::string("?")) +
           " args=" + std::string(text::truncate_bytes(args_text, 200)) + ") ";
  }
}

}  // namespace

AnswerKind classify_answer(const AnswerValues& answer) {
  const ToolCallTable& calls = answer.tool_calls;
  if (calls_are_broken(calls)) return AnswerKind::kCutOff;
  if (calls.empty()) {
    if (answer.finish_reason == "length") return AnswerKind::kCutOff;
    if (answer.finish_reason != "tool_calls" && answer.content.empty()) return AnswerKind::kCutOff;
  }
  if (answer.finish_reason == "tool_calls" || !calls.empty()) return AnswerKind::kToolCalls;
  return AnswerKind::kFinal;
}

void read_whole_answer(std::string_view body, AnswerValues& answer, const DeltaSink& sink) {
  json::Value document;
  try {
    document = json::parse(body);
  } catch (const std::exception& error) {
    throw AgentError(std::string("解析响应失败: ") + error.what());
  }
  if (auto usage = read_usage(document)) answer.last_usage = usage;
  const json::Value* choices = json::find_member(document, "choices");
  if (!choices || !choices->is_array() || choices->empty()) return;
  const json::Value& choice = choices->front();
  if (auto reason = read_finish_reason(choice)) answer.finish_reason = std::move(*reason);
  const json::Value* message = json::find_member(choice, "message");
  if (!message) return;
  if (const std::string* content = json::find_string(*message, "content");
      content && !content->empty()) {
    answer.content += *content;
    if (sink.content) sink.content(*content);
  }
  if (const std::string* reasoning = json::find_string(*message, "reasoning_content");
      reasoning && !reasoning->empty()) {
    answer.reasoning += *reasoning;
    if (sink.reasoning) sink.reasoning(*reasoning);
  }
  if (const json::Value* calls = json::find_member(*message, "tool_calls");
      calls && calls->is_array()) {
    for (const json::Value& element : *calls) merge_whole_tool_call(answer.tool_calls, element);
  }
}

void merge_whole_tool_call(ToolCallTable& table, const json::Value& element) {
  const json::Value* index = json::find_member(element, "index");
  const std::uint64_t key =
      index && index->is_number_unsigned() ? index->get<std::uint64_t>() : table.size();
  StreamedToolCall& call = table[key];
  if (const std::string* id = json::find_string(element, "id")) call.id = *id;
  const json::Value* function = json::find_member(element, "function");
  if (!function || !function->is_object()) return;
  if (const std::string* name = json::find_string(*function, "name")) call.name = *name;
  if (const std::string* arguments = json::find_string(*function, "arguments")) {
    call.arguments = *arguments;
  }
}

std::string conversation_dump(const Conversation& messages) {
  std::string out;
  for (std::size_t position = 0; position < messages.size(); ++position) {
    const json::Value& message = messages[position];
    const std::string* role = json::find_string(message, "role");
    if (!role || *role != "assistant") continue;
    const std::string* reasoning = json::find_string(message, "reasoning_content");
    const std::string* content = json::find_string(message, "content");
    out += "msg" + std::to_string(position) +
           " assistant reasoning=" + std::to_string(reasoning ? text::char_count(*reasoning) : 0) +
           " content=" + std::string(content ? text::truncate_bytes(*content, 80) : "") + " ";
    if (const json::Value* calls = json::find_member(message, "tool_calls");
        calls && calls->is_array()) {
      dump_tool_calls(out, *calls);
    }
  }
  return out;
}

}  // namespace quenlow::services::agent
