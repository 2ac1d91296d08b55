// Which files an incremental index run embeds again and which stored paths it forgets.
// Modification times are compared as texts, byte for byte, never parsed. Pure; any thread.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "services/indexer/workspace_files.h"

namespace quenlow::services::indexer {

// What the index holds: file path → the mtime text stored beside its chunks.
using StoredStamps = std::unordered_map<std::string, std::string>;

// The walked files that are new (path not stored) or changed (another mtime text), in walk
// order. Consumes the list; the others are released at once.
std::vector<WorkspaceFile> filter_changed_files(std::vector<WorkspaceFile> files,
                                                const StoredStamps& stored);

// The stored paths that are not in `walked` (removed, now ignored, grown too large, no longer
// text, or of another workspace), in no particular order.
std::vector<std::string> stale_index_paths(const StoredStamps& stored,
                                           const std::unordered_set<std::string>& walked);

}  // namespace quenlow::services::indexer
