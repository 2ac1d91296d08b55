// The stages of a run that other parts of the program own: the system prompt with its mode
// blocks, mention expansion, the first-message title, the memory recall and index refresh
// before the loop, the tools and their execution, the experts' calls, and the tasks that follow
// a run. The defaults prepare the run in full (run_preparation.h, context/request_text.h) and
// give it the built-in tools and the environment's MCP tools; the other stages override them
// without changing the loop. Called on the run's thread.
//
// The tool stage (by default tool_turn.h) is where tool calls, permission questions and
// sub-runs join the loop. It gets the reply with its calls and acts on the run only through
// RunState's operations:
//   - the calls: assemble_streamed_tool_calls (tool_calls.h);
//   - the reply joins the answer and the conversation: run.answer().add_reply(reply), then
//     run.push_message(assistant_tool_call_message(…, message_tool_calls(calls)));
//   - each result: run.push_message(records::tool_result_message(id, text)) and its stored part
//     run.answer().add_part(records::StoredToolUse{…});
//   - waits (permission questions, child processes, sub-runs) end on run.token(); the stage
//     looks at run.cancelled() before and after each call and answers kInterrupted after
//     run.mark_interrupted();
//   - events go out through run.emit, the live permission mode is run.permission_mode(), the
//     account server is reached through account_client(run.env());
//   - a quiet end stores its row (run.store_assistant_row), sets run.set_result and answers
//     kQuietEnd;
//   - sub-runs (the Task tool's loop, expert runs) take run.token() and run.input().workspace_dir
//     and never register in the running-loop registry: a registration under the run's chat
//     would cancel the run and wait for its end.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/chat.h"
#include "services/agent/run/model_reply.h"
#include "services/agent/run/run_state.h"
#include "services/tools/tool_definition.h"

namespace quenlow::services::agent {

using tools::ToolDefinition;

// How a tool-call turn ended.
enum class ToolTurnEnd {
  kNextIteration,  // the results are in the conversation
  kInterrupted,    // the run was cancelled before or between calls (interrupted flag set)
  kQuietEnd,       // repeated identical failures: the stage stored the row and the result
};

class RunStages {
 public:
  virtual ~RunStages() = default;

  // The run's system prompt: the options' prompt or the base prompt, then the mode blocks.
  // Default: run_system_prompt (run_preparation.h).
  virtual std::string system_prompt(RunState& run);
  // The text sent for the user's message. Default: the mentions expanded
  // (context::build_request_text).
  virtual std::string request_text(RunState& run);
  // The chat's first message (its user row has sequence 0). Default: the fallback title and the
  // generated one in the background (give_first_message_title, chat_title.h).
  virtual void first_message(RunState& run);
  // Just before the first iteration, after the automatic compaction (the memory recall part,
  // index refresh). Default: before_first_iteration (run_preparation.h).
  virtual void before_loop(RunState& run);

  // The tools of this iteration, built-in then MCP, before the mode filter. Default: the run's
  // registry and the environment's MCP tools; none when the run's tools are off.
  virtual std::vector<ToolDefinition> tool_definitions(RunState& run);
  // The DispatchExpert tool of the experts team. Default: dispatch_expert_definition
  // (expert_team.h).
  virtual std::optional<ToolDefinition> dispatch_expert_definition(RunState& run);
  // Carries out the calls of `reply` (see above). Default: run_tool_turn (tool_turn.h).
  virtual ToolTurnEnd run_tool_calls(RunState& run, const ModelReply& reply);
  // Runs the DispatchExpert calls among `calls` as expert runs and records their results, before
  // the other calls; true when it did (team "experts" in workspace mode "code"), and the tool
  // stage then skips those calls. Default: run_expert_calls (expert_dispatch.h).
  virtual bool run_expert_calls(RunState& run, const std::vector<StreamedToolCall>& calls);

  // After a run that ended normally, with the chat as it is now. Default: the chat copy
  // (workspace::mirror_chat_to_workspace) and the reflection check (maybe_trigger_reflection),
  // each a background task of its own.
  virtual void after_run(RunState& run, const db::Chat& chat);
};

}  // namespace quenlow::services::agent
