#include "services/agent/run_stages.h"

#include "services/agent/run_preparation.h"
#include "services/agent/tool_calls.h"
#include "services/context/request_text.h"

namespace quenlow::services::agent {

std::string RunStages::system_prompt(RunState& run) {
  return run_system_prompt(run);
}

std::string RunStages::request_text(RunState& run) {
  return context::build_request_text(run.input().message,
                                     [&run](std::string_view line) { run.trace(line); });
}

void RunStages::first_message(RunState& /*run*/) {}

void RunStages::before_loop(RunState& run) {
  before_first_iteration(run);
}

std::vector<ToolDefinition> RunStages::tool_definitions(RunState& /*run*/) {
  return {};
}

std::optional<ToolDefinition> RunStages::dispatch_expert_definition(RunState& /*run*/) {
  return std::nullopt;
}

ToolTurnEnd RunStages::run_tool_calls(RunState& run, const ModelReply& reply) {
  const std::vector<StreamedToolCall> calls = assemble_streamed_tool_calls(reply.tool_calls);
  run.answer().add_reply(reply);
  run.push_message(
      assistant_tool_call_message(reply.content, reply.reasoning, message_tool_calls(calls)));
  for (const StreamedToolCall& call : calls) {
    if (run.cancelled()) {
      run.mark_interrupted();
      return ToolTurnEnd::kInterrupted;
    }
    run.push_message(records::tool_result_message(call.id, "Error: Unknown tool: " + call.name));
  }
  return ToolTurnEnd::kNextIteration;
}

void RunStages::after_run(RunState& /*run*/, const db::Chat& /*chat*/) {}

}  // namespace quenlow::services::agent
