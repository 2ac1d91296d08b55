#include "services/agent/tool_turn/tool_turn.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "records/events.h"
#include "records/run_events.h"
#include "services/agent/experts/expert_dispatch.h"
#include "services/agent/run/tool_calls.h"
#include "services/agent/tool_turn/tool_call.h"
#include "services/repair_json/repair_json.h"
#include "support/json/json.h"
#include "support/log/logger.h"
#include "support/text/utf8.h"
#include "support/time/utc_format.h"

namespace quenlow::services::agent {
namespace {

constexpr std::size_t kRepairLogBytes = 200;

std::shared_ptr<log::Logger> turn_log() {
  return log::logger("quenlow::services::agent");
}

void announce(const RunState& run, const StreamedToolCall& call) {
  turn_log()->info("Executing tool: {} with args: {}", call.name, call.arguments);
  records::emit(run, records::ToolCallEvent{run.chat_id(), call.id, call.name, call.arguments,
                                            timefmt::epoch_millis()});
}

// The row, the done chunk and the result of a run that keeps failing the same way.
void end_quietly(RunState& run, const std::string& tool_name, const ModelReply& reply) {
  turn_log()->warn(
      "Tool {} repeated identical failures {} times — ending agent loop quietly (details stay "
      "in logs, never shown to user)",
      tool_name, RepeatedFailureTracker::kRepeatLimit);
  run.set_result(run.answer().text());
  records::emit(run, records::StreamChunkPayload::end_chunk(run.chat_id(), reply.last_usage));
  run.store_assistant_row(run.answer().final_row(run.result()));
}

// The argument text parsed, else its repair parsed (logged as a warning); none when neither
// parses.
std::optional<json::Value> parsed_arguments(const StreamedToolCall& call) {
  try {
    return json::parse(call.arguments);
  } catch (const std::exception&) {
    const std::string repaired = tools::repair_json(call.arguments);
    turn_log()->warn("Tool {} arguments repaired: {} -> {}", call.name,
                     text::truncate_bytes(call.arguments, kRepairLogBytes),
                     text::truncate_bytes(repaired, kRepairLogBytes));
    try {
      return json::parse(repaired);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
}

}  // namespace

json::Value call_arguments(const StreamedToolCall& call) {
  std::optional<json::Value> value = parsed_arguments(call);
  if (value && value->is_object()) return std::move(*value);
  if (value && value->is_string()) {
    // Some models send the argument object as a JSON string of it.
    try {
      json::Value inner = json::parse(value->get_ref<const std::string&>());
      if (inner.is_object()) return inner;
    } catch (const std::exception&) {
      // A string that holds no JSON: the call gets {}, as for any value that is no object.
    }
  }
  return json::Value::object();
}

ToolTurnEnd run_tool_turn(RunState& run, const ModelReply& reply) {
  const std::vector<StreamedToolCall> calls = assemble_streamed_tool_calls(reply.tool_calls);
  run.answer().add_reply(reply);
  run.push_message(
      assistant_tool_call_message(reply.content, reply.reasoning, message_tool_calls(calls)));
  const bool experts_answered = run_expert_calls(run, calls);

  std::optional<std::string> quiet_end_tool;
  bool interrupted = false;
  for (const StreamedToolCall& call : calls) {
    if (run.cancelled()) {
      run.mark_interrupted();
      interrupted = true;
      break;
    }
    if (experts_answered && call.name == kDispatchExpertTool) continue;
    announce(run, call);
    const json::Value arguments = call_arguments(call);
    const CallOutcome outcome = run_tool_call(run, call, arguments, reply.content);
    if (outcome.quiet_end) quiet_end_tool = call.name;
    if (outcome.interrupted) interrupted = true;
    if (outcome.quiet_end || outcome.interrupted) break;
  }

  if (run.options().multimodal) run.inject_loaded_images();
  if (quiet_end_tool) {
    end_quietly(run, *quiet_end_tool, reply);
    return ToolTurnEnd::kQuietEnd;
  }
  return interrupted ? ToolTurnEnd::kInterrupted : ToolTurnEnd::kNextIteration;
}

}  // namespace quenlow::services::agent
