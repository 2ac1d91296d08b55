// Which files an incremental index run embeds again and which stored paths it forgets, from the
// stamps alone. Modification times are compared as texts, byte for byte, never parsed. Pure;
// any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "services/indexer/workspace_files.h"

namespace quenlow::services::indexer {

// The stamp stored beside a file's chunks; no size in rows stored before it was kept.
struct StoredStamp {
  std::string mtime;
  std::optional<std::int64_t> size;
};

// What the index holds: file path → its stamp.
using StoredStamps = std::unordered_map<std::string, StoredStamp>;

// The listed files split by their stamps, each list in walk order.
struct StampChanges {
  std::vector<ListedFile> changed;    // path not stored, another mtime text or another size
  std::vector<ListedFile> unchanged;  // the others
  std::vector<ListedFile> sizeless;   // of the unchanged, those stored without a size
};

// A stored stamp without a size matches by its mtime alone.
StampChanges compare_stamps(std::vector<ListedFile> files, const StoredStamps& stored);

// The stored paths that are not in `walked` (removed, now ignored, grown too large, no longer
// text, or of another workspace), in no particular order.
std::vector<std::string> stale_index_paths(const StoredStamps& stored,
                                           const std::unordered_set<std::string>& walked);

}  // namespace quenlow::services::indexer
