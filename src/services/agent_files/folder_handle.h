// A folder held open by its descriptor, and what is done inside it without ever following a
// symbolic link: opening or creating subfolders, reading a regular file, replacing a file. Used
// where the names below a folder come from outside (archive entries, a workspace's `.quenlow`
// folder), so a link placed there can neither lead a write elsewhere nor a read into a file
// that is not what it claims to be.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/file/unique_fd.h"

namespace quenlow::services::agent_files {

// What stands at a name in a folder, the entry itself (a link is not followed).
enum class EntryKind { kMissing, kRegular, kDirectory, kLink, kOther };

class FolderHandle {
 public:
  // Receives the new file's bytes, in pieces.
  using Sink = std::function<void(std::string_view bytes)>;

  // Opens the folder at `path` (links on the way to it are followed: it is ours or the user's
  // choice). Throws Error with the system's text.
  static FolderHandle open(const std::filesystem::path& path);

  EntryKind kind(std::string_view name) const;
  // The subfolder `name`; created owner-only when missing and `create` is set. None when it is
  // missing (and not created) or when a link or anything but a folder stands there. Throws Error
  // on other failures.
  std::optional<FolderHandle> try_child(std::string_view name, bool create) const;
  // The subfolder `name` as try_child gives it; a link in the way fails with the system's
  // "Too many levels of symbolic links", anything else that is not a folder with "Not a
  // directory", a missing one with "No such file or directory".
  FolderHandle child(std::string_view name, bool create) const;
  // The whole content of the regular file `name` when it is valid UTF-8; none for a missing
  // file, a link, a folder, anything unreadable or ill-formed.
  std::optional<std::string> read_regular_text(std::string_view name) const;
  // Replaces `name` with what `produce` hands to its sink, through a temporary file renamed
  // over it: a link at `name` is replaced, never written through. The new file is owner-only.
  // Throws what `produce` throws or Error with the system's text; `name` is then unchanged.
  void replace_file(std::string_view name, const std::function<void(const Sink&)>& produce) const;
  void replace_file(std::string_view name, std::string_view content) const;

 private:
  explicit FolderHandle(int fd) : fd_(fd) {}

  file::UniqueFd fd_;
};

}  // namespace quenlow::services::agent_files
