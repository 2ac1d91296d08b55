// The stages of a run that other parts of the program own: the base prompt with its mode
// blocks, mention expansion, the first-message title, compaction before the loop, the tools
// and their execution, and the tasks that follow a run. The defaults here give the text-only
// run; the full run overrides them without changing the loop. Called on the run's thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/chat.h"
#include "services/agent/answer.h"
#include "services/agent/run_state.h"
#include "services/agent/tool_definition.h"

namespace quenlow::services::agent {

// How a tool-call turn ended.
enum class ToolTurnEnd {
  kNextIteration,  // the results are in the conversation
  kInterrupted,    // the run was cancelled before or between calls (interrupted flag set)
  kQuietEnd,       // repeated identical failures: the stage stored the row and the final text
};

class RunStages {
 public:
  virtual ~RunStages() = default;

  // The base system prompt with the mode blocks, when the options give none. Default: the
  // empty prompt.
  virtual std::string system_prompt(RunState& run);
  // The text sent for the user's message. Default: the message as typed.
  virtual std::string request_text(RunState& run);
  // The chat's first message (its user row has sequence 0). Default: nothing.
  virtual void first_message(RunState& run);
  // Just before the first iteration (compaction, first stored parts, index refresh). Default:
  // nothing.
  virtual void before_loop(RunState& run);

  // The tools of this iteration, built-in then MCP, before the mode filter. Default: none.
  virtual std::vector<ToolDefinition> tool_definitions(RunState& run);
  // The DispatchExpert tool of the experts team. Default: none.
  virtual std::optional<ToolDefinition> dispatch_expert_definition(RunState& run);
  // Carries out the calls of `answer`. Default: the assistant message with the calls, then each
  // call answered "Error: Unknown tool: {name}" (no tool is built in yet).
  virtual ToolTurnEnd run_tool_calls(RunState& run, const AnswerValues& answer);

  // After a run that ended normally, with the chat as it is now (chat copy, reflection check).
  // Default: nothing.
  virtual void after_run(RunState& run, const db::Chat& chat);
};

}  // namespace quenlow::services::agent
