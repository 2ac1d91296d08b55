// The mirrors of an agent's files in a workspace's `.quenlow/agents` folder: pushed from the
// primary copies in the application data folder after every change and at binding, pulled back
// at binding only into primary copies that are missing. Folders and files below the workspace
// are reached without following symbolic links, so a link planted in a workspace can neither
// send a mirror elsewhere nor bring a file from elsewhere into an agent's memory.
#pragma once

#include <filesystem>
#include <string_view>

namespace quenlow::db {
class Pool;
}

namespace quenlow::services::workspace {

// Copies the agent's soul.md and agents.md (each when it is a regular, readable UTF-8 file)
// over {ws}/.quenlow/agents/{id}/awareness/, then its memory.md for this workspace (`key`) over
// {ws}/.quenlow/agents/{id}/memory.md. Failed reads and writes of single files are passed over.
// Throws agent_files::Error when the mirror folders cannot be made.
void push_agent_mirrors(const std::filesystem::path& workspace,
                        const std::filesystem::path& app_data_dir, std::string_view agent_id,
                        std::string_view key);

// Fills in the agent's soul.md, agents.md and memory.md for this workspace (`key`) from their
// mirrors, each only when nothing exists at the primary copy and the mirror is a regular file
// with text that is not blank. Never replaces a file, even one written meanwhile. Throws
// agent_files::Error when a folder in the application data folder cannot be made.
void pull_agent_mirrors(const std::filesystem::path& workspace,
                        const std::filesystem::path& app_data_dir, std::string_view agent_id,
                        std::string_view key);

// The mirroring after a change of the agent's files: the workspace named by the setting
// `workspace_dir` (untrimmed; nothing when blank, unreadable or not a folder) gets its .quenlow
// folders, then the agent's mirrors when the agent exists. Never fails: a .quenlow that cannot
// be made logs WARN "ensure_quenlow_structure failed: {}", every other failure ends it quietly.
// Any thread; blocks until done.
void sync_awareness_to_workspace(const db::Pool& pool, const std::filesystem::path& app_data_dir,
                                 std::string_view agent_id) noexcept;

}  // namespace quenlow::services::workspace
