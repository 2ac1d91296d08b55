// Reading and replacing the files reflection rewrites (memory.md, user_profile.md,
// reflection_log.json). A file that exists but cannot be read is told apart from a missing
// one, so that it is never rewritten from an empty start.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quenlow::services::reflection {

// What reading a file found.
struct StoredText {
  enum class State { kMissing, kRead, kUnreadable };

  State state = State::kMissing;
  std::string text;  // kRead: the content; otherwise empty

  bool usable() const { return state != State::kUnreadable; }
};

// The UTF-8 text of the file at `path`; kMissing when nothing is there, kUnreadable when it
// cannot be opened or read, is not a regular file or is not UTF-8. Never waits on a FIFO.
// Blocking; any thread.
StoredText read_stored_text(const std::filesystem::path& path);

// Replaces the content of `path` by `content` through a temp file in the same folder renamed
// over it, so a reader sees the old or the new text whole and a failure leaves the old one. A
// symbolic link is followed (the link stays); an existing file keeps its mode, a new one is
// owner-only (0600). False on failure. Blocking; any thread.
bool replace_text_file(const std::filesystem::path& path, std::string_view content);

}  // namespace quenlow::services::reflection
