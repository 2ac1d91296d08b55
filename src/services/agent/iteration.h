// One iteration after the guard: the request through the inference client (401 refresh, smart
// tier), the reply (streamed or whole) and what it leads to.
#pragma once

#include "services/account/inference_client.h"
#include "services/agent/run_stages.h"
#include "services/agent/run_state.h"
#include "services/agent/run_step.h"

namespace quenlow::services::agent {

// Runs the iteration at run.position(). Failures that end the run throw AgentError.
Step run_iteration(RunState& run, RunStages& stages, const account::InferenceClient& client);

}  // namespace quenlow::services::agent
