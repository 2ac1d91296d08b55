// The workspace's text files, as knowledge generation reads them: the gitignore-aware walk of
// the folder, hidden entries skipped, only regular files of at most 1 000 000 bytes whose first
// 8 192 bytes hold no zero byte, that are valid UTF-8 and not blank.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenlow::services::knowledge {

inline constexpr std::uint64_t kMaxCollectedFileBytes = 1'000'000;
inline constexpr std::size_t kBinaryProbeBytes = 8192;

// One collected file.
struct WorkspaceFile {
  std::string path;     // the workspace text as given, then the relative components
  std::string mtime;    // whole seconds since 1970 in decimal; empty before 1970
  std::string content;  // the whole text, as read
};

// Every collectable file under `workspace`, in the walk's order. Never fails: an entry that
// cannot be read is left out, a missing folder gives none. Blocking I/O; any thread.
std::vector<WorkspaceFile> collect_workspace_files(std::string_view workspace);

}  // namespace quenlow::services::knowledge
