/*
 * Handles the agent rows and the workspace binding, and lists these commands together with the
 * awareness ones in one table. An agent lives in two places, a database row and a folder named by
 * the same id, so creating and deleting have to keep the two in step. Refused input leaves as a
 * files::Error whose text says why.
 */
#include "commands/agents.h"

#include <system_error>

#include "commands/awareness.h"
#include "core/app.h"
#include "core/command.h"
#include "db/pool.h"
#include "db/queries.h"
#include "services/agent_files/agent_rows.h"
#include "services/agent_files/awareness_files.h"
#include "services/agent_files/error.h"
#include "services/agent_files/paths.h"
#include "services/workspace/binding.h"
#include "support/text/trim.h"
#include "support/uuid/uuid.h"

namespace quenlow::commands::agents {

namespace fs = std::filesystem;
namespace files = services::agent_files;

namespace {

constexpr std::string_view kBlankName = "智能体名称不能为空";

// `name` trimmed; a blank one is refused.
std::string agent_name(std::string_view name) {
  // The trimmed text is a view into `name`, so the return below copies it; callers may pass a
  // temporary.
  const std::string_view trimmed = text::trim(name);
  if (trimmed.empty()) throw files::Error(std::string(kBlankName));
  return std::string(trimmed);
}

}  // namespace

std::vector<db::Agent> list_agents(db::Pool& pool) {
  return db::queries::list_agents(pool);
}

db::Agent create_agent(core::App& app, db::Pool& pool, const CreateAgentArgs& args) {
  const std::string name = agent_name(args.name);
  // Made here rather than by the insert because the same id also names the agent's folder.
  const std::string id = uuid::new_v4();
  db::Agent agent = files::insert_agent(
      pool, {id, name, args.description.value_or(""), args.avatar.value_or("")});
  // Runs after the insert: if storing the row throws, no files are left behind for an agent that
  // does not exist.
  files::ensure_awareness_files(app_data_dir(app), id);
  return agent;
}

void update_agent(db::Pool& pool, const UpdateAgentArgs& args) {
  // The callback edits the row that update_agent_row hands it. An absent argument leaves its field
  // alone, while an empty string counts as given and clears it.
  files::update_agent_row(pool, args.id, [&args](db::Agent& agent) {
    if (!agent.is_builtin) {
      // A missing name falls back to the stored one, which then passes through the same trim and
      // blank check. "  Ada " is stored as "Ada", and "   " throws out of the callback. For a
      // built-in agent the name is not even checked.
      agent.name = agent_name(args.name.value_or(agent.name));
      if (args.description) agent.description = *args.description;
    }
    // From here on the fields apply to built-in agents too.
    if (args.avatar) agent.avatar = *args.avatar;
    if (args.system_prompt) agent.system_prompt = *args.system_prompt;
    if (args.style_preset) agent.style_preset = *args.style_preset;
    if (args.style_prompt) agent.style_prompt = *args.style_prompt;
    if (args.memory_enabled) agent.memory_enabled = *args.memory_enabled;
    if (args.auto_reflect) agent.auto_reflect = *args.auto_reflect;
    if (args.default_model) agent.default_model = *args.default_model;
  });
}

void delete_agent(core::App& app, db::Pool& pool, const AgentRowArgs& args) {
  // Looked up before the row is deleted, so a failure to find the data folder leaves the agent
  // whole.
  const fs::path data = app_data_dir(app);
  // When this throws, as for a refused agent, the folder below is not touched.
  files::delete_agent_row(pool, args.id);
  // The row is gone and no chat names it: the folder goes last, and a failure there is harmless.
  std::error_code ignored;
  // With the error_code overload a file system error does not throw, and a folder that is already
  // missing is no error.
  fs::remove_all(files::agent_dir(data, args.id), ignored);
}

void bind_workspace(core::App& app, db::Pool& pool, const WorkspaceArgs& args) {
  const fs::path workspace(std::string(text::trim(args.workspace)));
  std::error_code ec;
  // With `ec`, a path that cannot be examined gives false instead of throwing, so missing,
  // unreadable and non-folder paths all get the same refusal. A symbolic link to a folder passes,
  // because is_directory follows links.
  if (workspace.empty() || !fs::is_directory(workspace, ec)) {
    throw files::Error("工作目录不存在或不可访问");
  }
  services::workspace::apply_workspace_binding(app_data_dir(app), pool, workspace);
}

namespace {

// Each row ties a handler to the name it is called by. The awareness handlers come from
// awareness.h; list_agents is the one row marked kRead.
constexpr core::CommandSpec kCommands[] = {
    core::command<&create_agent>("create_agent", core::kAsync),
    core::command<&update_agent>("update_agent", core::kAsync),
    core::command<&delete_agent>("delete_agent", core::kAsync),
    core::command<&list_agents>("list_agents", core::kRead),
    core::command<&list_awareness_files>("list_awareness_files", core::kAsync),
    core::command<&read_awareness_file>("read_awareness_file", core::kAsync),
    core::command<&save_awareness_file>("save_awareness_file", core::kAsync),
    core::command<&reset_awareness_file>("reset_awareness_file", core::kAsync),
    core::command<&read_voice_memory>("read_voice_memory", core::kAsync),
    core::command<&write_voice_memory>("write_voice_memory", core::kAsync),
    core::command<&read_user_profile>("read_user_profile", core::kAsync),
    core::command<&write_user_profile>("write_user_profile", core::kAsync),
    core::command<&read_mid_memory>("read_mid_memory", core::kAsync),
    core::command<&write_mid_memory>("write_mid_memory", core::kAsync),
    core::command<&clear_awareness_memory>("clear_awareness_memory", core::kAsync),
    core::command<&export_awareness>("export_awareness", core::kAsync),
    core::command<&import_awareness>("import_awareness", core::kAsync),
    core::command<&rebuild_awareness_index>("rebuild_awareness_index", core::kAsync),
    core::command<&get_awareness_index>("get_awareness_index", core::kAsync),
    core::command<&get_awareness_stats>("get_awareness_stats", core::kAsync),
    core::command<&get_awareness_activity>("get_awareness_activity", core::kAsync),
    core::command<&open_awareness_dir>("open_awareness_dir", core::kAsync),
    core::command<&list_daily_logs>("list_daily_logs", core::kAsync),
    core::command<&bind_workspace>("bind_workspace", core::kAsync),
};

}  // namespace

// The span refers to a static array, so it stays valid for the whole life of the program.
std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::agents
