// Counting the files below a folder.
#pragma once

#include <cstdint>
#include <filesystem>

namespace quenlow::services::agent_files {

// The number of non-folder entries below `root`, at any depth. Symbolic links count as files and
// are never followed; folders that cannot be listed and entries whose type cannot be read do not
// count; a missing root gives 0. Never fails.
std::uint64_t count_dir_files(const std::filesystem::path& root);

}  // namespace quenlow::services::agent_files
