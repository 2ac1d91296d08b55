// The `.quenlow` folder of a workspace: where its conversation copies, the agents' mirrors and
// the knowledge base live. The path functions only join (no trimming, nothing touched); the
// layout itself is `agent_files/workspace_layout.h`, shared with the knowledge base.
//
//   {ws}/.quenlow/conversations/{chat id}.json
//   {ws}/.quenlow/agents/{agent id}/awareness/{soul.md, agents.md}
//   {ws}/.quenlow/agents/{agent id}/memory.md
//   {ws}/.quenlow/knowledge/{cards/, index/, WIKI.md}
#pragma once

#include <filesystem>

#include "services/agent_files/workspace_layout.h"

namespace quenlow::services::workspace {

using agent_files::ensure_quenlow_structure;
using agent_files::knowledge_cards_dir;
using agent_files::knowledge_index_dir;
using agent_files::knowledge_wiki_path;
using agent_files::workspace_agent_dir;
using agent_files::workspace_agent_memory_path;

// {ws}/.quenlow/conversations
std::filesystem::path conversations_dir(const std::filesystem::path& workspace);

}  // namespace quenlow::services::workspace
