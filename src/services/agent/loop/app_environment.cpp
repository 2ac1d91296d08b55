/*
 * Fills an AgentEnvironment from the application object, so that callers holding only that handle
 * can start a run. Several callbacks capture `app` by reference, so it must outlive the
 * environment and the tasks started through it; the indexing callback holds its own `pool` value.
 */
#include "services/agent/loop/app_environment.h"

#include "core/app.h"
#include "core/debug_log.h"
#include "services/agent/run/mcp_tools.h"
#include "services/indexer/app_index.h"
#include "services/indexer/indexer_state.h"
#include "services/mcp/mcp_manager.h"
#include "services/permission/permission_responders.h"
#include "services/reflection/reflection_tasks.h"

namespace quenlow::services::agent {

AgentEnvironment app_agent_environment(core::App& app, const db::Pool& pool) {
  // An empty folder path becomes no value, and the iteration code then writes no request dumps.
  std::optional<std::filesystem::path> data_dir;
  if (!app.data_dir().empty()) data_dir = app.data_dir();
  // The values are matched by position alone, the three nulls included, so their order must follow
  // the fields of AgentEnvironment.
  return AgentEnvironment{pool,
                          app.state<account::AccountSession>(),
                          app.state<RunningLoops>(),
                          app.emitter(),
                          [](std::string_view line) { core::debug_log(line); },
                          std::move(data_dir),
                          nullptr,
                          nullptr,
                          nullptr,
                          [&app, pool](const std::filesystem::path& folder) {
                            indexer::index_app_workspace(app, pool, folder.string());
                          },
                          [&app](std::function<void()> task) { return app.spawn(std::move(task)); },
                          app.state<permission::PermissionResponders>(),
                          manager_mcp_tools(app.state<mcp::McpManager>()),
                          app.state<indexer::IndexerState>(),
                          reflection::app_reflection_hook(app, pool)};
}

AgentRunResult run_agent_loop(core::App& app, const db::Pool& pool, AgentRunInput input) {
  // Two arguments select the overload that takes an environment, so this does not call itself.
  return run_agent_loop(app_agent_environment(app, pool), std::move(input));
}

}  // namespace quenlow::services::agent
