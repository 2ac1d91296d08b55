#include "services/reflection/reflection_tasks.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/app.h"
#include "services/account/account_session.h"
#include "services/agent_files/awareness_files.h"
#include "services/workspace/mirrors.h"
#include "support/log/logger.h"
#include "support/text/trim.h"

namespace quenlow::services::reflection {
namespace {

constexpr std::string_view kTasksLogTarget = "quenlow::services::reflection";

// The run, its result dropped. A failure the run has shown as progress stays at the debug
// level; anything else (a database that cannot be read, say) ends the task with a WARN line.
void run_dropping_result(const ReflectionEnvironment& env, const std::string& agent_id,
                         const std::string& workspace, const std::optional<std::string>& chat_id) {
  try {
    reflect_memory(env, agent_id, workspace, chat_id);
  } catch (const Error& error) {
    log::logger(kTasksLogTarget)->debug("reflection ended: {}", error.what());
  } catch (const std::exception& error) {
    log::logger(kTasksLogTarget)->warn("reflection task failed: {}", error.what());
  } catch (...) {
    log::logger(kTasksLogTarget)->warn("reflection task failed with an unknown error");
  }
}

// The application's reflection locks, registered by the first run that asks (a second
// registration leaves the first in place).
std::shared_ptr<ReflectionLocks> app_reflection_locks(core::App& app) {
  app.states().manage(std::make_shared<ReflectionLocks>());
  return app.state<ReflectionLocks>();
}

}  // namespace

void start_reflection(const ReflectionEnvironment& env, std::string_view agent_id,
                      std::string_view workspace, const SpawnTask& spawn) {
  std::string folder(text::trim(workspace));
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) {
    throw Error(std::string(kNoWorkspaceError));
  }
  if (!agent_files::is_plain_component(agent_id)) throw Error(std::string(kUnknownAgentError));
  const bool started = spawn([env, agent = std::string(agent_id), folder = std::move(folder)] {
    force_reflection_task(env, agent, folder);
  });
  if (!started) throw Error("the background task could not be started");
}

void force_reflection_task(const ReflectionEnvironment& env, const std::string& agent_id,
                           const std::string& workspace) {
  run_dropping_result(env, agent_id, workspace, std::nullopt);
}

void auto_reflection_task(const ReflectionEnvironment& env, const std::string& agent_id,
                          const std::string& workspace, const std::string& chat_id) {
  run_dropping_result(env, agent_id, workspace, chat_id);
}

ReflectionEnvironment app_reflection_environment(core::App& app, const db::Pool& pool) {
  records::EventEmitter emit = [&app](std::string_view event, std::string_view payload) {
    app.emit(event, payload);
  };
  const std::filesystem::path data_dir = app.data_dir();
  // The memory reaches the workspace bound in the settings, which need not be the run's.
  SyncAwareness sync = [pool, data_dir](const std::string& agent_id) {
    workspace::sync_awareness_to_workspace(pool, data_dir, agent_id);
  };
  return ReflectionEnvironment{
      pool,
      data_dir,
      account::AccountClient(app.state<account::AccountSession>(), nullptr, emit),
      emit,
      std::move(sync),
      app.shutdown_token(),
      app_reflection_locks(app)};
}

ReflectionHook app_reflection_hook(core::App& app, const db::Pool& pool) {
  return [&app, pool](const std::string& agent_id, const std::string& workspace,
                      const std::string& chat_id) {
    return app.spawn([env = app_reflection_environment(app, pool), agent_id, workspace, chat_id] {
      auto_reflection_task(env, agent_id, workspace, chat_id);
    });
  };
}

}  // namespace quenlow::services::reflection
