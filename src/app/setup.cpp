#include "app/setup.h"

#include <future>

#include "app/command/app.h"
#include "app/data_dir.h"
#include "app/deep_link.h"
#include "app/scheme_registration.h"
#include "app/state/artifact_viewer_state.h"
#include "app/state/indexer_state.h"
#include "app/state/knowledge_state.h"
#include "app/state/mcp_manager.h"
#include "app/state/md_editor_state.h"
#include "app/state/permission_responders.h"
#include "app/state/scheduler_state.h"
#include "db/init/init_db.h"
#include "services/account/account_session.h"
#include "services/agent/running_loops.h"

namespace quenlow::app {

namespace {

// Runs init_db on the task runtime and blocks the delivering thread until it is done.
db::Pool init_database(App& app, const std::filesystem::path& dir) {
  auto promise = std::make_shared<std::promise<db::Pool>>();
  std::future<db::Pool> result = promise->get_future();
  bool spawned = app.spawn([promise, dir] {
    try {
      promise->set_value(db::init::init_db(dir));
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  if (!spawned) throw StartupError("failed to initialize database: the task runtime has stopped");
  try {
    return result.get();
  } catch (const std::exception& error) {
    throw StartupError(std::string("failed to initialize database: ") + error.what());
  }
}

}  // namespace

void setup(App& app, const SetupOptions& options) {
  if (options.register_schemes) {
    try {
      register_deep_link_schemes();
    } catch (const std::exception& error) {
      throw StartupError(std::string("failed to register deep link schemes: ") + error.what());
    }
  }
  app.listen(std::string(kDeepLinkEvent), on_deep_link);

  auto dir = resolve_app_data_dir();
  if (!dir) throw StartupError("failed to resolve app data dir");
  app.set_data_dir(*dir);

  auto pool = std::make_shared<db::Pool>(init_database(app, *dir));
  StateRegistry& states = app.states();
  const StartupServices& services = options.services;

  states.manage(pool);
  states.manage(std::make_shared<McpManager>());
  app.spawn([&app, services] { services.restore_mcp_servers(app); });

  auto session = std::make_shared<services::account::AccountSession>();
  states.manage(session);
  states.manage(std::make_shared<services::agent::RunningLoops>());
  states.manage(std::make_shared<PermissionResponders>());
  auto indexer = std::make_shared<IndexerState>();
  states.manage(indexer);
  states.manage(std::make_shared<KnowledgeState>());
  states.manage(std::make_shared<ArtifactViewerState>());
  states.manage(std::make_shared<MdEditorState>());
  app.spawn([&app, pool, session, indexer, services, delay = options.indexer_delay] {
    start_indexer_on_launch(app, *pool, session, indexer, services, delay);
  });

  auto scheduler = std::make_shared<SchedulerState>();
  states.manage(scheduler);
  app.spawn([&app, pool, scheduler, services] { services.scheduler_loop(app, *pool, scheduler); });

  app.spawn([&app, services] { seed_builtin_skills_task(app, services); });
}

}  // namespace quenlow::app
