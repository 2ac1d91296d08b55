/*
 * Sorts a finished reply into one of three outcomes and fills a reply from a body that arrived in
 * one piece. read_whole_reply parses the body and passes each tool call to merge_whole_tool_call,
 * so the ModelReply ends up holding the same fields classify_reply reads: the call table, finish
 * reason and content. classify_reply looks only at that state, so it must run after the reply is
 * complete. conversation_dump is separate and renders assistant messages as trace text.
 */
#include "services/agent/loop/turn_outcome.h"

#include <exception>

#include "services/agent/run/agent_error.h"
#include "support/json/io.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::agent {
namespace {

// Arguments that give no object still make a call (read_tool_arguments gives {}); arguments no
// repair can read make none, the model gets their error instead.
bool call_is_broken(const StreamedToolCall& call) {
  return text::trim(call.name).empty() || text::trim(call.arguments).empty();
}

// One broken call condemns the whole table, so its intact calls are not run either. Eight calls
// pass the limit; nine do not.
bool calls_are_broken(const ToolCallTable& table) {
  if (table.size() > kMaxToolCallsPerReply) return true;
  for (const auto& [key, call] : table) {
    if (call_is_broken(call)) return true;
  }
  return false;
}

// A call without a name shows "?" and no arguments.
void dump_tool_calls(std::string& out, const std::vector<records::ToolCall>& calls) {
  for (const records::ToolCall& call : calls) {
    const bool named = !call.function.name.empty();
    const std::string args_text = named ? json::write(call.function.arguments) : std::string();
    out += "tc(name=" + (named ? call.function.name : std::string("?")) +
           " args=" + std::string(text::truncate_bytes(args_text, 200)) + ") ";
  }
}

}  // namespace

ReplyKind classify_reply(const ModelReply& reply) {
  const ToolCallTable& calls = reply.tool_calls;
  // Broken calls are tested first because a non-empty table would otherwise count as tool calls
  // below. Usable calls win over finish "length", since that test applies only to an empty table.
  if (calls_are_broken(calls)) return ReplyKind::kCutOff;
  if (calls.empty()) {
    if (reply.finish_reason == "length") return ReplyKind::kCutOff;
    // Reasoning alone does not count as an answer: finish "stop" with empty content is a cut-off.
    if (reply.finish_reason != "tool_calls" && reply.content.empty()) return ReplyKind::kCutOff;
  }
  // Finish "tool_calls" with an empty table also lands here, so a caller can get kToolCalls with
  // nothing to run.
  if (reply.finish_reason == "tool_calls" || !calls.empty()) return ReplyKind::kToolCalls;
  return ReplyKind::kFinal;
}

void read_whole_reply(std::string_view body, ModelReply& reply, const DeltaSink& sink) {
  records::ChatCompletionReply whole;
  try {
    whole = json::read_lenient<records::ChatCompletionReply>(body);
  } catch (const std::exception& error) {
    throw AgentError(std::string("解析响应失败: ") + error.what());
  }
  // Usage is read before the choice checks, so a body without choices still updates it; a body
  // without usage keeps the earlier value.
  if (auto usage = records::token_usage(whole.usage)) reply.last_usage = usage;
  const records::ReplyChoice* choice = whole.first_choice();
  if (!choice) return;
  if (auto reason = records::finish_reason(*choice)) reply.finish_reason = std::move(*reason);
  if (!choice->message) return;
  const records::ReplyMessage& message = *choice->message;
  if (message.content && !message.content->empty()) {
    reply.content += *message.content;
    // Either callback may be unset, and calling an empty std::function throws.
    if (sink.content) sink.content(*message.content);
  }
  if (message.reasoning_content && !message.reasoning_content->empty()) {
    reply.reasoning += *message.reasoning_content;
    if (sink.reasoning) sink.reasoning(*message.reasoning_content);
  }
  if (message.tool_calls) {
    for (const records::ReplyToolCall& element : *message.tool_calls) {
      merge_whole_tool_call(reply.tool_calls, element);
    }
  }
}

void merge_whole_tool_call(ToolCallTable& table, const records::ReplyToolCall& element) {
  // The size is read before the new entry is added, so elements without an index take keys 0, 1, 2
  // in turn in a table that starts empty. Fields that are present replace the stored ones instead
  // of being appended, because each element carries whole values.
  StreamedToolCall& call = table[element.index.value_or(table.size())];
  if (element.id) call.id = *element.id;
  if (!element.function) return;
  if (element.function->name) call.name = *element.function->name;
  if (element.function->arguments) call.arguments = *element.function->arguments;
}

std::string conversation_dump(const Conversation& messages) {
  std::string out;
  for (std::size_t position = 0; position < messages.size(); ++position) {
    const records::ChatCompletionMessage& message = messages[position];
    if (message.role != "assistant") continue;
    const std::string* content = records::content_text(message);
    // The number is the place among all messages, not among assistant ones: system, user,
    // assistant prints "msg2". Reasoning appears only as a character count, content as at most 80
    // bytes.
    out += "msg" + std::to_string(position) + " assistant reasoning=" +
           std::to_string(text::char_count(message.reasoning_content.value_or(""))) +
           " content=" + std::string(content ? text::truncate_bytes(*content, 80) : "") + " ";
    if (message.tool_calls) dump_tool_calls(out, *message.tool_calls);
  }
  return out;
}

}  // namespace quenlow::services::agent
