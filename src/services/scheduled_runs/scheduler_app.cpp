/*
 * Connects the scheduler loop to the application: a due task's turn goes through the registered
 * runner, or through one built here over run_agent_loop, and the loop holds the calling thread
 * until the shutdown token is cancelled.
 */
#include "services/scheduled_runs/scheduler_app.h"

#include <utility>

#include "core/app.h"
#include "services/agent/loop/app_environment.h"
#include "services/scheduled_runs/scheduler_loop.h"

namespace quenlow::services::scheduler {

std::shared_ptr<AgentTurnRunner> agent_loop_turn_runner(core::App& app, db::Pool pool) {
  // The pool is moved into the runner but `app` is captured by reference, so `app` must outlive
  // every copy of the returned pointer.
  return std::make_shared<AgentTurnRunner>([&app, pool = std::move(pool)](const AgentTurn& turn)
                                               -> std::optional<std::string> {
    agent::AgentRunInput input{turn.chat_id, turn.text, std::nullopt, turn.work_dir, turn.options};
    agent::AgentRunResult result = agent::run_agent_loop(app, pool, std::move(input));
    if (result.ok) return std::nullopt;
    return std::move(result.text);
  });
}

std::shared_ptr<const AgentTurnRunner> turn_runner(core::App& app, const db::Pool& pool) {
  if (auto registered = app.state<AgentTurnRunner>()) return registered;
  return agent_loop_turn_runner(app, pool);
}

void scheduler_loop(core::App& app, const db::Pool& pool,
                    const std::shared_ptr<SchedulerState>& scheduler) {
  SchedulerLoop loop(pool, scheduler, turn_runner(app, pool), std::make_shared<SystemTime>());
  loop.run(app.shutdown_token());
}

}  // namespace quenlow::services::scheduler
