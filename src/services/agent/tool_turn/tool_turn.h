// The tool-call turn of one reply: the calls assembled in order (ids for calls without one),
// the reply and the assistant tool-call message joining the answer and the conversation, the
// experts' calls handed to their stage, then each other call announced (agent:tool_call), its
// arguments parsed or repaired, and run (tool_call.h) one after another; then the images
// ReadImage loaded, and the quiet end after repeated identical failures. Used by the run's
// thread.
#pragma once

#include "services/agent/loop/run_stages.h"
#include "services/agent/run/model_reply.h"
#include "services/agent/run/run_state.h"

namespace quenlow::services::agent {

inline constexpr std::string_view kDispatchExpertTool = "DispatchExpert";

// Carries out the calls of `reply`; `stages` answers the DispatchExpert calls of the experts
// team.
ToolTurnEnd run_tool_turn(RunState& run, RunStages& stages, const ModelReply& reply);

// The call's arguments as an object: its text parsed, else the parsed repair of it (logged as a
// warning); a JSON string that holds an object gives that object, any other value {}.
json::Value call_arguments(const StreamedToolCall& call);

}  // namespace quenlow::services::agent
