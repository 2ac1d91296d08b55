/*
 * Supplies the default behaviour of each stage, mostly by handing the run to the function that
 * does the work, so a subclass can replace one stage and keep the rest. The class holds no state
 * of its own; everything passes through RunState.
 */
#include "services/agent/loop/run_stages.h"

#include "services/agent/experts/expert_dispatch.h"
#include "services/agent/experts/expert_team.h"
#include "services/agent/preparation/chat_title.h"
#include "services/agent/preparation/run_preparation.h"
#include "services/agent/run/mcp_tools.h"
#include "services/agent/run/reflection_trigger.h"
#include "services/agent/tool_turn/tool_turn.h"
#include "services/context/request_text.h"
#include "services/tools/registry.h"
#include "services/workspace/conversation_copy.h"

namespace quenlow::services::agent {

std::string RunStages::system_prompt(RunState& run) {
  return run_system_prompt(run);
}

std::string RunStages::request_text(RunState& run) {
  // The callback refers to the run, so it must not be kept beyond the run's life.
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
  // With tools off, the MCP servers are not asked either. With tools on but no MCP environment,
  // the list is built from the registry alone.
  if (!run.options().tools_enabled) return {};
  std::vector<tools::McpToolRef> mcp_tools;
  if (run.env().mcp) mcp_tools = run.env().mcp->collect();
  return tools::tool_definitions(run.tool_registry(), mcp_tools);
}

std::optional<ToolDefinition> RunStages::dispatch_expert_definition(RunState& /*run*/) {
  // The namespace is needed: the bare name would find this member instead of the free function.
  return agent::dispatch_expert_definition();
}

ToolTurnEnd RunStages::run_tool_calls(RunState& run, const ModelReply& reply) {
  // Passing the stages object along lets the tool turn call other stages with their overrides in
  // effect.
  return run_tool_turn(run, *this, reply);
}

bool RunStages::run_expert_calls(RunState& run, const std::vector<StreamedToolCall>& calls) {
  // Without the namespace this would call itself endlessly.
  return agent::run_expert_calls(run, calls);
}

void RunStages::after_run(RunState& run, const db::Chat& chat) {
  const AgentEnvironment& env = run.env();
  if (!env.spawn) return;
  env.spawn([pool = env.pool, chat] { workspace::mirror_chat_to_workspace(pool, chat); });
  if (!env.reflect || !env.data_dir) return;
  env.spawn([pool = env.pool, data_dir = *env.data_dir,
             workspace = run.input().workspace_dir.string(), chat_id = chat.id,
             start = env.reflect] {
    maybe_trigger_reflection(pool, data_dir, workspace, chat_id, start);
  });
}

}  // namespace quenlow::services::agent
