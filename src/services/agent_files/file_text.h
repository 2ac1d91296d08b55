// Whole-file reads and writes for the agent folders, with the platform's error texts. Every write
// goes to a temporary file beside its target that is renamed over it, so a reader never sees a
// half-written file and a failed write leaves the old content in place.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quenlow::services::agent_files {

// True when something exists at `path` (its metadata can be read, following links).
bool path_exists(const std::filesystem::path& path);

// The file's whole content when it can be read and is valid UTF-8; none otherwise.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);

// The file's whole content as UTF-8. Throws Error with the system's text, or "stream did not
// contain valid UTF-8".
std::string read_text_file(const std::filesystem::path& path);

// Replaces the content of `path` with `content`: a temporary file in the same folder, renamed
// over the target. A symbolic link at `path` is followed, so its target gets the content and the
// link stays; an existing file keeps its mode, a new one is owner-only (0600). Throws Error with
// the system's text; the target is then unchanged.
void write_file(const std::filesystem::path& path, std::string_view content);

// Writes `content` to `path` only when nothing (not even a dangling link) is there, in one step
// that never replaces what another writer put there meanwhile. False when something exists.
// Throws Error with the system's text.
bool write_new_file(const std::filesystem::path& path, std::string_view content);

// Creates `dir` with every missing parent, each created one owner-only (0700); folders that
// exist keep their mode. Throws Error with the system's text.
void create_dirs(const std::filesystem::path& dir);

}  // namespace quenlow::services::agent_files
