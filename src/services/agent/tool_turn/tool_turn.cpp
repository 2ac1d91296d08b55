/*
 * Carries out the tool calls of one model reply. run_tool_turn stores the reply, puts its
 * assistant message into the conversation, lets the experts answer their calls, then runs the
 * others one by one. The loop stops early on a cancelled run or on a quiet end, and the returned
 * value tells the caller whether to ask the model again.
 */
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
#include "support/json/json.h"
#include "support/log/logger.h"
#include "support/text/utf8.h"
#include "support/time/utc_format.h"

namespace quenlow::services::agent {
namespace {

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
  // The result must be set before final_row below, which is given run.result().
  run.set_result(run.answer().text());
  records::emit(run, records::StreamChunkPayload::end_chunk(run.chat_id(), reply.last_usage));
  run.store_assistant_row(run.answer().final_row(run.result()));
}

}  // namespace

ToolTurnEnd run_tool_turn(RunState& run, const ModelReply& reply) {
  // Assembled once, so that generated ids are the same in the assistant message, the events and
  // the tool messages.
  const std::vector<StreamedToolCall> calls = assemble_streamed_tool_calls(reply.tool_calls);
  run.answer().add_reply(reply);
  // Pushed before any call runs, because a tool message has to follow the assistant message whose
  // call it answers.
  run.push_message(
      assistant_tool_call_message(reply.content, reply.reasoning, message_tool_calls(calls)));
  const bool experts_answered = run_expert_calls(run, calls);

  std::optional<std::string> quiet_end_tool;
  bool interrupted = false;
  for (const StreamedToolCall& call : calls) {
    // Asked before each call, so the calls left after a cancellation are neither announced nor
    // run.
    if (run.cancelled()) {
      run.mark_interrupted();
      interrupted = true;
      break;
    }
    // Already handled by run_expert_calls; if that returned false, dispatch calls take the
    // ordinary way below.
    if (experts_answered && call.name == kDispatchExpertTool) continue;
    // Announced before the arguments are read, so the window also sees a call whose arguments turn
    // out unreadable.
    announce(run, call);
    const ToolArguments arguments = read_tool_arguments(call.name, call.arguments);
    const CallOutcome outcome = run_tool_call(run, call, arguments, reply.content);
    if (outcome.quiet_end) quiet_end_tool = call.name;
    if (outcome.interrupted) interrupted = true;
    if (outcome.quiet_end || outcome.interrupted) break;
  }

  // Waits until the loop is over, so that nothing it adds comes between the tool messages; it also
  // runs after an early stop.
  if (run.options().multimodal) run.inject_loaded_images();
  // Tested before interrupted: a last call that sets both flags ends the run quietly, with its
  // final row stored.
  if (quiet_end_tool) {
    end_quietly(run, *quiet_end_tool, reply);
    return ToolTurnEnd::kQuietEnd;
  }
  return interrupted ? ToolTurnEnd::kInterrupted : ToolTurnEnd::kNextIteration;
}

}  // namespace quenlow::services::agent
