#include "services/indexer/index_changes.h"

#include <utility>

namespace quenlow::services::indexer {

std::vector<WorkspaceFile> filter_changed_files(std::vector<WorkspaceFile> files,
                                                const StoredStamps& stored) {
  std::vector<WorkspaceFile> changed;
  for (WorkspaceFile& file : files) {
    const auto found = stored.find(file.path);
    if (found == stored.end() || found->second != file.mtime) {
      changed.push_back(std::move(file));
    } else {
      std::string().swap(file.content);
    }
  }
  return changed;
}

std::vector<std::string> stale_index_paths(const StoredStamps& stored,
                                           const std::unordered_set<std::string>& walked) {
  std::vector<std::string> stale;
  for (const auto& [path, mtime] : stored) {
    if (!walked.contains(path)) stale.push_back(path);
  }
  return stale;
}

}  // namespace quenlow::services::indexer
