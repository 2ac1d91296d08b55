/*
 * Starts reflection runs in the background and reads back their log. Both commands are keyed by
 * agent id and workspace, but only starting a run needs the database pool.
 */
#include "commands/reflection.h"

#include "core/app.h"
#include "core/command.h"
#include "services/agent_files/awareness_files.h"
#include "services/reflection/reflection_log.h"
#include "services/reflection/reflection_tasks.h"

namespace quenlow::commands::reflection {

constexpr core::CommandSpec kCommands[] = {
    core::command<&force_reflect>("force_reflect", core::kSync),
    core::command<&list_reflections>("list_reflections", core::kAsync),
};

void force_reflect(core::App& app, db::Pool& pool, const AgentWorkspaceArgs& args) {
  // The run gets app.spawn as its way to start work, so the command can return before the run is
  // over. The lambda refers to the app, which must outlive the call's use of it.
  services::reflection::start_reflection(
      services::reflection::app_reflection_environment(app, pool), args.agent_id, args.workspace,
      [&app](std::function<void()> task) { return app.spawn(std::move(task)); });
}

std::vector<records::ReflectionLogEntry> list_reflections(core::App& app,
                                                          const AgentWorkspaceArgs& args) {
  // Checked before the id, so without a data folder even a malformed id gets this error and not an
  // empty list.
  if (app.data_dir().empty()) throw services::reflection::Error("unknown path");
  // An id that is not one folder name has no log.
  if (!services::agent_files::is_plain_component(args.agent_id)) return {};
  return services::reflection::read_reflection_log(
      services::reflection::reflection_log_path(app.data_dir(), args.agent_id, args.workspace));
}

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::reflection
