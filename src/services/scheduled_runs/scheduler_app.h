// The scheduler in the running application: the agent-turn runner over run_agent_loop with the
// application's environment, and the start-up task that runs the loop until the process ends.
#pragma once

#include <memory>

#include "db/pool.h"
#include "services/scheduled_runs/agent_turn.h"
#include "services/scheduler/scheduler_state.h"

namespace quenlow::core {
class App;
}

namespace quenlow::services::scheduler {

// Turns run by run_agent_loop with the environment of `app` (which outlives the runner).
std::shared_ptr<AgentTurnRunner> agent_loop_turn_runner(core::App& app, db::Pool pool);

// The runner registered with `app`, else agent_loop_turn_runner. Any thread.
std::shared_ptr<const AgentTurnRunner> turn_runner(core::App& app, const db::Pool& pool);

// The start-up task: SchedulerLoop over `pool`, `scheduler`, turn_runner(app, pool) and the
// machine's clock, until app.shutdown_token() is cancelled. Runs on a task thread.
void scheduler_loop(core::App& app, const db::Pool& pool,
                    const std::shared_ptr<SchedulerState>& scheduler);

}  // namespace quenlow::services::scheduler
