// Whole-file reads and writes for the agent folders, with the platform's error texts.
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

// Creates (owner-only, 0600) or truncates `path` and writes `content`. Throws Error with the
// system's text.
void write_file(const std::filesystem::path& path, std::string_view content);

// Creates `dir` with every missing parent, each created one owner-only (0700); folders that
// exist keep their mode. Throws Error with the system's text.
void create_dirs(const std::filesystem::path& dir);

}  // namespace quenlow::services::agent_files
