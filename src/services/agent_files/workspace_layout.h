// The workspace's own `.quenlow` folder: what the system keeps beside the user's files.
//
//   {ws}/.quenlow/conversations/{chat id}.json
//   {ws}/.quenlow/agents/{agent id}/{awareness/, memory.md}
//   {ws}/.quenlow/knowledge/{cards/, index/, WIKI.md}
//
// The path operations join onto the workspace path exactly as given: no trimming, no
// normalisation, nothing created. Pure.
#pragma once

#include <filesystem>
#include <string_view>

namespace quenlow::services::agent_files {

// {ws}/.quenlow/agents/{agent id}
std::filesystem::path workspace_agent_dir(const std::filesystem::path& workspace,
                                          std::string_view agent_id);
// {ws}/.quenlow/agents/{agent id}/memory.md
std::filesystem::path workspace_agent_memory_path(const std::filesystem::path& workspace,
                                                  std::string_view agent_id);
// {ws}/.quenlow/knowledge/cards
std::filesystem::path knowledge_cards_dir(const std::filesystem::path& workspace);
// {ws}/.quenlow/knowledge/index
std::filesystem::path knowledge_index_dir(const std::filesystem::path& workspace);
// {ws}/.quenlow/knowledge/WIKI.md
std::filesystem::path knowledge_wiki_path(const std::filesystem::path& workspace);

// Creates, in this order and each with its missing parents, .quenlow, .quenlow/conversations,
// .quenlow/agents, .quenlow/knowledge, the cards folder and the index folder; a folder that
// exists counts as made. Stops at the first failure and throws Error with the system's text.
// Blocking; any thread.
void ensure_quenlow_structure(const std::filesystem::path& workspace);

}  // namespace quenlow::services::agent_files
