// Paths the tools were given, seen from the run's workspace folder: how artifacts are recorded
// and opened. Pure; any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quenlow::services::agent {

// `path` relative to `workspace` with "/" separators when it lies inside it (both read with "\"
// as "/", the workspace without trailing separators; exact, case-sensitive bytes); the empty
// text when it is the workspace itself; otherwise `path` exactly as given.
std::string relative_to_workspace(std::string_view path, const std::filesystem::path& workspace);

// `path` itself when it is absolute, else `base` joined with it (one separator between them);
// characters that cannot be read are replaced.
std::string resolve_against_workspace(std::string_view path, const std::filesystem::path& base);

}  // namespace quenlow::services::agent
