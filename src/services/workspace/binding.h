// Binding a workspace folder: its `.quenlow` folders, its conversations imported, the agents'
// missing files pulled from its mirrors and every agent's mirrors rewritten.
#pragma once

#include <filesystem>

namespace quenlow::db {
class Pool;
}

namespace quenlow::services::workspace {

// In this order: ensure_quenlow_structure, import_conversations, the pull of every agent
// (built-in first), the push of every agent; then logs "workspace bound: {ws}". The first
// failure ends it with its text (agent_files::Error or db::Error); what was done stays. Running
// it again on the same folder is harmless. Any thread; blocks until done.
void apply_workspace_binding(const std::filesystem::path& app_data_dir, const db::Pool& pool,
                             const std::filesystem::path& workspace);

}  // namespace quenlow::services::workspace
