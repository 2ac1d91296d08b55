// Runs started by the application's commands and tasks: the environment comes from the
// application handle (its shared state, its event bus, its data folder and debug log).
#pragma once

#include <memory>

#include "services/agent/loop/agent_loop.h"

namespace quenlow::core {
class App;
}

namespace quenlow::services::agent {

// The environment of runs of `app`: the registered account session and running-loop registry,
// events to every window, trace lines to debug.log, dumps in the data folder. Any thread, once
// set-up has registered the shared state.
AgentEnvironment app_agent_environment(core::App& app, const db::Pool& pool);

// run_agent_loop with the environment of `app`.
AgentRunResult run_agent_loop(core::App& app, const db::Pool& pool, AgentRunInput input);

}  // namespace quenlow::services::agent
