// The end of a run: the final answer with the plan and goal state, and the common end of every
// run that does not fail (the interrupted answer, the turn-limit ending, the registry removal,
// the tasks that follow a run).
#pragma once

#include <string>

#include "services/agent/loop/run_step.h"
#include "services/agent/run/agent_state.h"
#include "services/agent/run/model_reply.h"
#include "services/agent/run/run_state.h"

namespace quenlow::services::agent {

// The final answer (a reply without tool calls): the done chunk with the reply's usage, the
// assistant row, the plan state in plan mode and goal mode's evaluation round, which answers
// kNext; otherwise kFinished. The reply's texts move into the result and the row.
Step conclude(RunState& run, ModelReply reply);

// Stores the interrupted answer or the turn-limit ending, removes the run from the registry
// (the run replaced by a newer one, waiting for this, may then go on), starts the tasks that
// follow a run with the chat as it is now (the chat copy, workspace::mirror_chat_to_workspace,
// and the reflection check, maybe_trigger_reflection, each a background task of its own), and
// answers the run's result.
std::string finish_run(RunState& run, RunRegistration& registration);

}  // namespace quenlow::services::agent
