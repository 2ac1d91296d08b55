// What an agent's awareness folder holds: the file listing kept in `index_meta.json` (its count
// is the "index" the agent page shows) and the folder's statistics.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "records/command_results.h"

namespace quenlow::services::agent_files {

// Walks the folder (depth first, listing order, links never followed and counted as files),
// writes {"file_count":n,"files":[{"file":relative path,"size":bytes},…]} compactly to
// `index_meta.json` in it (an earlier index is itself listed) and answers n. Any failure of the
// walk ends it with the system's text before anything is written.
std::uint64_t rebuild_awareness_index(const std::filesystem::path& awareness_dir);

// The count an `index_meta.json` holds: none when the file cannot be read as UTF-8 (no index
// yet); 0 when it does not parse, is not an object or its "file_count" is not a whole number
// from 0 to 2^64-1.
std::optional<std::uint64_t> read_awareness_index_count(const std::filesystem::path& awareness_dir);

// The number of files below the folder, their total size, "{oldest} ~ {newest}" in local
// "%m-%d" ("" without files) and the folder's path. Fails as the walk of
// rebuild_awareness_index does.
records::AwarenessIndexStats awareness_stats(const std::filesystem::path& awareness_dir);

}  // namespace quenlow::services::agent_files
