/*
 * Brings a workspace folder and the application's own data into step, in both directions. Chats
 * and missing agent files come in from the folder first, then the agents' files go out to it.
 * Errors are not caught here, so a failing step keeps the later ones from running.
 */
#include "services/workspace/binding.h"

#include <string>

#include "db/pool.h"
#include "db/queries.h"
#include "services/agent_files/awareness_files.h"
#include "services/agent_files/workspace_key.h"
#include "services/workspace/conversation_import.h"
#include "services/workspace/mirrors.h"
#include "services/workspace/paths.h"
#include "support/log/logger.h"

namespace quenlow::services::workspace {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "quenlow::services::workspace";

}  // namespace

void apply_workspace_binding(const fs::path& app_data_dir, const db::Pool& pool,
                             const fs::path& workspace) {
  ensure_quenlow_structure(workspace);
  import_conversations(pool, workspace);
  const std::string key = agent_files::workspace_key(workspace.native());
  for (const db::Agent& agent : db::queries::list_agents(pool)) {
    if (agent_files::is_plain_component(agent.id)) {
      pull_agent_mirrors(workspace, app_data_dir, agent.id, key);
    }
  }
  // Pulling filled only missing files, so where both sides had a text, the application's copy now
  // overwrites the mirror.
  for (const db::Agent& agent : db::queries::list_agents(pool)) {
    if (agent_files::is_plain_component(agent.id)) {
      push_agent_mirrors(workspace, app_data_dir, agent.id, key);
    }
  }
  log::logger(kLogTarget)->info("workspace bound: {}", workspace.string());
}

}  // namespace quenlow::services::workspace
