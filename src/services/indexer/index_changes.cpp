/*
 * Splits the listed files by one hash lookup each, then picks out stored paths missing from a
 * walk; acting on the lists is left to the caller.
 */
#include "services/indexer/index_changes.h"

#include <utility>

namespace quenlow::services::indexer {

StampChanges compare_stamps(std::vector<ListedFile> files, const StoredStamps& stored) {
  StampChanges changes;
  for (ListedFile& file : files) {
    const auto found = stored.find(file.path);
    // An absent size falls back to the listed one, so none against 120 compares 120 with 120.
    if (found == stored.end() || found->second.mtime != file.mtime ||
        found->second.size.value_or(file.size) != file.size) {
      changes.changed.push_back(std::move(file));
    } else {
      // Copied before the move below empties `file`.
      if (!found->second.size) changes.sizeless.push_back(file);
      changes.unchanged.push_back(std::move(file));
    }
  }
  return changes;
}

std::vector<std::string> stale_index_paths(const StoredStamps& stored,
                                           const std::unordered_set<std::string>& walked) {
  std::vector<std::string> stale;
  for (const auto& [path, stamp] : stored) {
    // An empty `walked` makes every stored path stale.
    if (!walked.contains(path)) stale.push_back(path);
  }
  return stale;
}

}  // namespace quenlow::services::indexer
