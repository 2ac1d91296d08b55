// The one gitignore-aware folder walker of the program: every entry under a root, minus what
// the ignore files say to skip (.ignore everywhere; .gitignore, .git/info/exclude and the
// user's global excludes only inside a git work tree; those of the root's parent folders too).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace quenlow::runtime {
class CancellationToken;
}

namespace quenlow::walk {

enum class EntryType { kFile, kDirectory, kSymlink, kOther };

struct WalkEntry {
  std::string_view path;               // the root joined with the entry's relative path
  std::string_view relative_path;      // from the root; empty for the root itself
  std::size_t depth = 0;               // 0 for the root
  EntryType type = EntryType::kOther;  // of the entry itself; a link shows as kSymlink unless
                                       // links are followed
};

enum class WalkAction {
  kContinue,  // go on (into the entry too, when it is a folder)
  kSkip,      // do not go into this folder
  kStop,      // end the walk
};

struct WalkOptions {
  bool include_hidden = true;     // entries whose name starts with "."
  bool read_ignore_files = true;  // .ignore files, anywhere
  bool read_gitignore = true;     // .gitignore files, inside a git work tree
  bool read_git_exclude = true;   // .git/info/exclude of the work tree
  bool read_global_excludes = true;
  // The global excludes file; none = the one the user's git configuration names.
  std::optional<std::filesystem::path> global_excludes_file;
  bool read_parents = true;  // ignore files of the root's parent folders count too
  // Symbolic links are followed: a link shows as what it leads to, and links to folders are
  // walked. Each folder (by device and inode) is then walked once at most, so links that lead
  // back or to the same place again never make the walk go round or grow.
  bool follow_links = false;
  std::optional<std::size_t> max_depth;
  const runtime::CancellationToken* cancel = nullptr;  // ends the walk early
  // An entry that the hidden rule or an ignore file leaves out is still visited (and a folder
  // entered) when this answers true for it. None: left out.
  std::function<bool(const WalkEntry&)> admit;
};

// Walks `root` depth first, each folder's entries in byte order of their names, and calls
// `visit` for the root and every entry that no ignore rule excludes. An ignored folder is not
// entered. Entries that cannot be read are skipped; a missing root yields nothing. Runs on the
// calling thread; nothing is shared between walks.
void walk(std::string_view root, const WalkOptions& options,
          const std::function<WalkAction(const WalkEntry&)>& visit);

}  // namespace quenlow::walk
