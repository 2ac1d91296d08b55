// Carries awareness and memory files of the older layout (SOUL.md, AGENTS.md and USER.md in a
// workspace folder, .work/MEMORY.md below it) into the built-in agent's folders.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "db/connection.h"

namespace quenlow::services::agent_files {

// The workspace folders to look in: every distinct non-empty `chats.work_dir`, then the setting
// `workspace_dir` when it is not blank (used untrimmed). Throws db::Error.
std::vector<std::string> legacy_workspace_folders(db::Connection& connection);

// Copies, for each folder that is a directory, each legacy file whose target is missing (the
// user profile: missing, or readable and blank) and whose text is not blank; returns the number
// copied and logs "legacy awareness/memory migrated: {} files" when it is at least 1. Failed
// reads and writes of single files are passed over. Throws (db::Error or the agents' Error)
// when the folders cannot be read or a folder cannot be created.
std::size_t migrate_legacy_files(db::Connection& connection,
                                 const std::filesystem::path& app_data_dir);

}  // namespace quenlow::services::agent_files
