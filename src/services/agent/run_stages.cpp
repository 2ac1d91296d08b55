/*
 * Gives each stage of a run its default by handing the run to a function that does the work, or by
 * doing nothing for the expert calls and the follow-up. A subclass can replace single stages and
 * keep the others.
 */
#include "services/agent/run_stages.h"

#include "services/agent/chat_title.h"
#include "services/agent/mcp_tools.h"
#include "services/agent/run_preparation.h"
#include "services/agent/tool_turn.h"
#include "services/context/request_text.h"
#include "services/tools/registry.h"

namespace quenlow::services::agent {

std::string RunStages::system_prompt(RunState& run) {
  return run_system_prompt(run);
}

std::string RunStages::request_text(RunState& run) {
  return context::build_request_text(run.input().message,
                                     [&run](std::string_view line) { run.trace(line); });
}

void RunStages::first_message(RunState& run) {
  give_first_message_title(run);
}

void RunStages::before_loop(RunState& run) {
  before_first_iteration(run);
}

std::vector<ToolDefinition> RunStages::tool_definitions(RunState& run) {
  // With tools switched off, the MCP servers aren't asked for theirs either.
  if (!run.options().tools_enabled) return {};
  std::vector<tools::McpToolRef> mcp_tools;
  // Without an MCP environment the list stays empty, and the registry's own tools are still
  // offered.
  if (run.env().mcp) mcp_tools = run.env().mcp->collect();
  return tools::tool_definitions(run.tool_registry(), mcp_tools);
}

std::optional<ToolDefinition> RunStages::dispatch_expert_definition(RunState& /*run*/) {
  return std::nullopt;
}

ToolTurnEnd RunStages::run_tool_calls(RunState& run, const ModelReply& reply) {
  // Passing the object itself lets the tool turn reach stages that a subclass overrides.
  return run_tool_turn(run, *this, reply);
}

bool RunStages::run_expert_calls(RunState& /*run*/,
                                 const std::vector<StreamedToolCall>& /*calls*/) {
  return false;
}

void RunStages::after_run(RunState& /*run*/, const db::Chat& /*chat*/) {}

}  // namespace quenlow::services::agent
