// The tool-call turn of one reply: the calls assembled in order (ids for calls without one),
// the reply and the assistant tool-call message joining the answer and the conversation, the
// experts' calls run as expert runs (expert_dispatch.h), then each other call announced
// (agent:tool_call), its arguments parsed or repaired, and run (tool_call.h) one after another;
// then the images ReadImage loaded, and the quiet end after repeated identical failures. Used by
// the run's thread.
#pragma once

#include "services/agent/run/model_reply.h"
#include "services/agent/run/run_state.h"

namespace quenlow::services::agent {

// How a tool-call turn ended.
enum class ToolTurnEnd {
  kNextIteration,  // the results are in the conversation
  kInterrupted,    // the run was cancelled before or between calls (interrupted flag set)
  kQuietEnd,       // repeated identical failures: the turn stored the row and the result
};

// Carries out the calls of `reply`. Waits (permission questions, child processes, sub-runs)
// end on run.token(); sub-runs take the run's token and folder and never register in the
// running-loop registry, where a registration under the run's chat would cancel the run.
ToolTurnEnd run_tool_turn(RunState& run, const ModelReply& reply);

}  // namespace quenlow::services::agent
