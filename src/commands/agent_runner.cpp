/*
 * Supplies the two callables through which commands start an agent run or a compaction, and looks
 * them up again from the application's state. Set-up has to register a runner before a command
 * asks for one.
 */
#include "commands/agent_runner.h"

#include <utility>

#include "commands/command_error.h"
#include "core/app.h"
#include "services/agent/loop/app_environment.h"
#include "services/agent/preparation/context_compaction.h"

namespace quenlow::commands {

std::shared_ptr<AgentRunner> loop_agent_runner() {
  auto runner = std::make_shared<AgentRunner>();
  runner->run = [](core::App& app, const db::Pool& pool, services::agent::AgentRunInput input) {
    return services::agent::run_agent_loop(app, pool, std::move(input));
  };
  // Nothing is captured: the environment is built from the app and pool of each call, so the
  // runner holds neither.
  runner->compact = [](core::App& app, const db::Pool& pool, const std::string& chat_id,
                       std::string_view model, std::uint64_t context_window) {
    return services::agent::compact_chat_context(services::agent::app_agent_environment(app, pool),
                                                 chat_id, model, context_window, false);
  };
  return runner;
}

std::shared_ptr<const AgentRunner> agent_runner(const core::App& app) {
  std::shared_ptr<const AgentRunner> runner = app.state<AgentRunner>();
  // Throwing here means callers can use the returned pointer without a null check.
  if (!runner) throw CommandError("state `agentRunner` is not registered");
  return runner;
}

}  // namespace quenlow::commands
