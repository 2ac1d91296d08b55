/*
 * Fills a StartupServices with the program's real functions, which setup hands to its background
 * tasks. Three are assigned as they are; index_workspace is a lambda that first builds the
 * environment of an index run from the app, pool and session.
 */
#include "app/startup_services.h"

#include "commands/mcp.h"
#include "commands/skill_seeding.h"
#include "core/app.h"
#include "services/indexer/index_run.h"
#include "services/scheduled_runs/scheduler_app.h"

namespace quenlow::app {

StartupServices builtin_startup_services() {
  StartupServices services;
  services.restore_mcp_servers = commands::mcp::restore_mcp_servers;
  services.index_workspace = [](core::App& app, const db::Pool& pool,
                                const std::shared_ptr<services::account::AccountSession>& session,
                                const std::string& workspace,
                                const std::shared_ptr<services::indexer::IndexerState>& indexer) {
    // Holds app by reference, so app must outlive this emitter and its copies.
    records::EventEmitter emit = [&app](std::string_view event, std::string_view payload) {
      app.emit(event, payload);
    };
    const services::indexer::IndexEnvironment env{
        pool, services::account::AccountClient(session, nullptr, emit), emit, app.shutdown_token()};
    return services::indexer::index_workspace(env, *indexer, workspace);
  };
  services.scheduler_loop = services::scheduler::scheduler_loop;
  services.seed_builtin_skills = commands::skills::seed_builtin_skills;
  return services;
}

}  // namespace quenlow::app
