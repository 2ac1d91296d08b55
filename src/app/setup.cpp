/*
 * Brings the application to the point where calls can be delivered. setup first does the steps
 * that can end start-up: registering the scheme, finding the data folder and opening the database,
 * whose work runs on the task runtime while setup waits. It then fills the app's state registry
 * and spawns the background tasks, which share the pool, session, indexer and scheduler objects
 * with that registry through shared pointers.
 */
#include "app/setup.h"

#include <future>

#include "app/deep_link.h"
#include "app/scheme_registration.h"
#include "commands/agent_runner.h"
#include "commands/artifact_viewer_state.h"
#include "commands/md_editor_state.h"
#include "core/app.h"
#include "core/data_dir.h"
#include "db/init/init_db.h"
#include "services/account/account_session.h"
#include "services/agent/run/running_loops.h"
#include "services/agent_files/builtin_agent_files.h"
#include "services/agent_files/temp_files.h"
#include "services/file_ops/system_opener.h"
#include "services/indexer/indexer_state.h"
#include "services/knowledge/knowledge_state.h"
#include "services/mcp/mcp_manager.h"
#include "services/permission/permission_responders.h"
#include "services/pty/pty_sessions.h"
#include "services/scheduler/scheduler_state.h"
#include "support/file/part_records.h"

namespace quenlow::app {

namespace {

// Runs init_db, makes the built-in agent's files and removes the temporary files a killed
// program left in the data folder (run holds the folder, so none is another program's) and
// those its records name elsewhere (the parts of archives and extractions), on the task
// runtime, and blocks the delivering thread until all is done.
db::Pool init_database(core::App& app, const std::filesystem::path& dir) {
  // The task holds its own reference to the promise, which thus outlives this function if it
  // returns while set_value is still finishing in the task.
  auto promise = std::make_shared<std::promise<db::Pool>>();
  std::future<db::Pool> result = promise->get_future();
  bool spawned = app.spawn([promise, dir] {
    try {
      // The pool comes first because the built-in agent's files are prepared with it; it is handed
      // over only after the clean-up, so an exception in one of these steps fails the start.
      db::Pool pool = db::init::init_db(dir);
      services::agent_files::prepare_builtin_agent_files(pool, dir);
      services::agent_files::remove_stale_temp_files(dir);
      file::PartRecords(dir / core::kPartRecordsFolder).remove_unheld();
      promise->set_value(std::move(pool));
    } catch (...) {
      // Carries the failure to result.get() on the waiting thread, which rethrows it there.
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

void setup(core::App& app, const SetupOptions& options) {
  if (options.register_schemes) {
    try {
      register_deep_link_schemes();
    } catch (const std::exception& error) {
      throw StartupError(std::string("failed to register deep link schemes: ") + error.what());
    }
  }
  app.listen(std::string(kDeepLinkEvent), on_deep_link);

  auto dir = core::resolve_app_data_dir();
  if (!dir) throw StartupError("failed to resolve app data dir");
  app.set_data_dir(*dir);

  auto pool = std::make_shared<db::Pool>(init_database(app, *dir));
  core::StateRegistry& states = app.states();
  const StartupServices& services = options.services;

  // Each StartupError of this function is thrown above, so a start that fails that way has
  // registered no state here and spawned none of the tasks below.
  states.manage(pool);
  states.manage(std::make_shared<services::mcp::McpManager>());
  // The services are captured by copy, since options may be gone when the task runs; app is
  // captured by reference and must outlive the task.
  app.spawn([&app, services] { services.restore_mcp_servers(app); });

  auto session =
      options.session ? options.session : std::make_shared<services::account::AccountSession>();
  states.manage(session);
  // The program's end cancels every run.
  states.manage(std::make_shared<services::agent::RunningLoops>(app.shutdown_token()));
  states.manage(commands::loop_agent_runner());
  states.manage(std::make_shared<services::permission::PermissionResponders>());
  auto indexer = std::make_shared<services::indexer::IndexerState>();
  states.manage(indexer);
  states.manage(std::make_shared<services::knowledge::KnowledgeState>());
  states.manage(std::make_shared<commands::file_ops::ArtifactViewerState>());
  states.manage(std::make_shared<commands::md_editor::MdEditorState>());
  states.manage(std::make_shared<services::pty::PtySessions>());
  states.manage(std::make_shared<services::file_ops::SystemOpener>());
  // Spawned once the pool, session and indexer exist; the captured shared pointers keep them alive
  // for as long as the task needs them.
  app.spawn([&app, pool, session, indexer, services, delay = options.indexer_delay] {
    start_indexer_on_launch(app, *pool, session, indexer, services, delay);
  });

  auto scheduler = std::make_shared<services::scheduler::SchedulerState>();
  states.manage(scheduler);
  app.spawn([&app, pool, scheduler, services] { services.scheduler_loop(app, *pool, scheduler); });

  app.spawn([&app, services] { seed_builtin_skills_task(app, services); });
}

}  // namespace quenlow::app
