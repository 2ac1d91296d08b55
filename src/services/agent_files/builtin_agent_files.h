// The built-in agent's files at start-up: its awareness files and the user profile where they
// are missing, then the files of the older workspace layout carried over.
#pragma once

#include <filesystem>

namespace quenlow::db {
class Pool;
}

namespace quenlow::services::agent_files {

// Ensures the built-in agent's awareness files and the user profile, then carries over the
// legacy workspace files; a failure inside the carry-over is dropped. Throws Error "awareness
// files init failed: {}" when the awareness files cannot be made. Called once by the set-up step,
// after the database has been opened; blocks until done.
void prepare_builtin_agent_files(db::Pool& pool, const std::filesystem::path& app_data_dir);

}  // namespace quenlow::services::agent_files
