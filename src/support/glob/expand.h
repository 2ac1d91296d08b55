// Expanding a glob pattern against the file system: each path component is matched against the
// names of one folder, `**` descends into every folder below (symbolic links to folders too,
// but never round a cycle).
#pragma once

#include <functional>
#include <string_view>

namespace quenlow::runtime {
class CancellationToken;
}

namespace quenlow::glob {

// What a matched path is, symbolic links followed.
enum class EntryKind { kRegularFile, kDirectory, kOther, kMissing };

struct Match {
  std::string_view
      path;  // as built from the pattern: "src/a.rs", "/ws/src/a.rs"; valid in the call
  EntryKind kind;
};

// Calls `on_match` for every existing path that matches `pattern` ("/ws/**/*.rs", "src/*.ts",
// relative ones against the current folder). A pattern ending in "/" matches folders only.
// Names that are not valid UTF-8 never match a wildcard component. Folders that cannot be read
// are skipped. Throws PatternError for a malformed pattern, before touching the file system.
// Stops early once `cancel` is cancelled. Any thread; nothing is shared between calls.
void expand(std::string_view pattern, const std::function<void(const Match&)>& on_match,
            const runtime::CancellationToken* cancel = nullptr);

}  // namespace quenlow::glob
