// The workspace's text files as the knowledge side works on them: the bound folder walked the
// way a developer's tools would (ignore files honoured, hidden entries skipped), keeping only
// files that are small, readable and plainly text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlow::runtime {
class CancellationToken;
}

namespace quenlow::services::indexer {

inline constexpr std::size_t kMaxWorkspaceFileBytes = 1'000'000;  // decimal, not 1 MiB
inline constexpr std::size_t kBinaryProbeBytes = 8192;            // a NUL here marks a binary file

// One collected text file.
struct WorkspaceFile {
  std::string path;     // the workspace text as given, then the relative components joined by "/"
  std::string mtime;    // whole seconds since 1970 in decimal; empty for a time before 1970
  std::string content;  // the whole file, exactly as read (a byte-order mark stays)
};

// One listed file: its stamp from the listing alone, nothing opened.
struct ListedFile {
  std::string path;   // as WorkspaceFile's
  std::string mtime;  // as WorkspaceFile's
  std::int64_t size;  // bytes
};

// Every regular file under `workspace` that no ignore rule excludes and that is not hidden
// (nor below a hidden folder), of at most 1 000 000 bytes, without a NUL in its first 8 192
// bytes, valid UTF-8 and not blank; in walk order. Symbolic links are neither followed nor
// collected. `.ignore` files count everywhere; `.gitignore`, `info/exclude` and the user's
// global excludes only inside a git work tree; those of the folders above the workspace too.
// Never fails: a missing folder gives nothing, an unreadable entry is dropped. Blocking; runs
// on the calling thread; ends early (with what it has) when `cancel` fires.
std::vector<WorkspaceFile> collect_workspace_files(
    std::string_view workspace, const runtime::CancellationToken* cancel = nullptr);

// The files collect_workspace_files walks to, of at most 1 000 000 bytes by their stamp, each
// stamped from one lstat (none is read: a listed file may still prove binary or unreadable).
// Same walk, order and ending as collect_workspace_files.
std::vector<ListedFile> list_workspace_files(std::string_view workspace,
                                             const runtime::CancellationToken* cancel = nullptr);

// The file at `path` as collect_workspace_files would keep it, stamped from the opened file;
// none when it is no longer a small regular text file or cannot be read.
std::optional<WorkspaceFile> read_workspace_file(std::string path);

}  // namespace quenlow::services::indexer
