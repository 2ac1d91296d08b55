// One iteration after the guard: the request through the inference client (401 refresh, smart
// tier), the reply (streamed or whole) and what it leads to.
#pragma once

#include "services/account/inference_client.h"
#include "services/agent/loop/run_step.h"
#include "services/agent/run/run_state.h"

namespace quenlow::services::agent {

// Runs the iteration at run.position(). Failures that end the run throw AgentError.
Step run_iteration(RunState& run, const account::InferenceClient& client);

}  // namespace quenlow::services::agent
