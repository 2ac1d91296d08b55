/*
 * Builds the paths under a workspace's .quenlow folder and creates its fixed folders. The path
 * functions and the folder creation share the same helpers, so both follow one layout: for "/w"
 * the cards folder is "/w/.quenlow/knowledge/cards" in either case.
 */
#include "services/agent_files/workspace_layout.h"

#include <system_error>

#include "services/agent_files/error.h"

namespace quenlow::services::agent_files {
namespace {

namespace fs = std::filesystem;

fs::path quenlow_dir(const fs::path& workspace) {
  return workspace / ".quenlow";
}

fs::path knowledge_dir(const fs::path& workspace) {
  return quenlow_dir(workspace) / "knowledge";
}

}  // namespace

fs::path workspace_agent_dir(const fs::path& workspace, std::string_view agent_id) {
  return quenlow_dir(workspace) / "agents" / agent_id;
}

fs::path workspace_agent_memory_path(const fs::path& workspace, std::string_view agent_id) {
  return workspace_agent_dir(workspace, agent_id) / "memory.md";
}

fs::path knowledge_cards_dir(const fs::path& workspace) {
  return knowledge_dir(workspace) / "cards";
}

fs::path knowledge_index_dir(const fs::path& workspace) {
  return knowledge_dir(workspace) / "index";
}

fs::path knowledge_wiki_path(const fs::path& workspace) {
  return knowledge_dir(workspace) / "WIKI.md";
}

void ensure_quenlow_structure(const fs::path& workspace) {
  const fs::path folders[] = {quenlow_dir(workspace),
                              quenlow_dir(workspace) / "conversations",
                              quenlow_dir(workspace) / "agents",
                              knowledge_dir(workspace),
                              knowledge_cards_dir(workspace),
                              knowledge_index_dir(workspace)};
  for (const fs::path& folder : folders) {
    std::error_code error;
    // The error_code overload keeps filesystem_error from being thrown for a system failure, so
    // callers get Error instead. The returned bool is ignored because it is also false for a
    // folder that already exists.
    fs::create_directories(folder, error);
    // Folders made before a failure stay, and a later call passes over them.
    if (error) throw Error(error.message());
  }
}

}  // namespace quenlow::services::agent_files
