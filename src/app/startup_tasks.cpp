/*
 * Two one-shot jobs that reach their real work through the callables in StartupServices. The index
 * job passes a chain of gates, and a gate that fails ends it quietly; the seeding job makes a
 * single call and logs the error text it gets back.
 */
#include "app/startup_tasks.h"

#include "core/app.h"
#include "db/bound_workspace.h"
#include "db/queries.h"
#include "services/account/account_session.h"
#include "support/log/logger.h"
#include "support/runtime/sleep.h"

namespace quenlow::app {

void start_indexer_on_launch(core::App& app, const db::Pool& pool,
                             const std::shared_ptr<services::account::AccountSession>& session,
                             const std::shared_ptr<services::indexer::IndexerState>& indexer,
                             const StartupServices& services, std::chrono::milliseconds delay) {
  // False means shutdown came during the wait, so neither the database nor the session is touched.
  if (!runtime::sleep_for(delay, app.shutdown_token())) return;
  std::optional<std::string> workspace;
  try {
    workspace = db::queries::bound_workspace(pool);
  } catch (const std::exception&) {
    return;
  }
  if (!workspace) return;
  // Checked after the delay, so a sign-in made during the wait still counts.
  if (!session->signed_in()) return;
  try {
    services.index_workspace(app, pool, session, *workspace, indexer);
  } catch (const std::exception&) {
    // The run's outcome is not reported; its own progress events said what happened.
  }
}

void seed_builtin_skills_task(core::App& app, const StartupServices& services) {
  if (auto error = services.seed_builtin_skills(app)) {
    log::logger("quenlow")->warn("seed builtin skills failed: {}", *error);
  }
}

}  // namespace quenlow::app
