// The Glob tool's search: the pattern matched against the files the ignore-aware walker finds
// below the pattern's literal folder, and when that finds no file, a walk of the search folder
// with a small case-insensitive fallback match. Only the first 200 paths are ever kept.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlow::runtime {
class CancellationToken;
}

namespace quenlow::services::tools {

inline constexpr std::size_t kGlobResultCap = 200;

// How far one search may go before it stops with what it has.
struct GlobLimits {
  std::size_t max_entries = 2'000'000;
  std::chrono::steady_clock::duration max_time = std::chrono::seconds(60);
};

// What a search found: the first 200 paths in byte order, whether there were more, and why it
// stopped early if it did (the note of glob_result_text).
struct GlobListing {
  std::vector<std::string> paths;
  bool more = false;
  std::optional<std::string> stopped;
};

// The pattern the matcher expands: `pattern` alone when it starts with "/" or holds ":",
// else the folder (trailing "/" removed, glob metacharacters escaped) + "/" + `pattern`.
std::string full_glob_pattern(std::string_view pattern, std::string_view folder);

// True when the fallback keeps an entry: `lower_pattern` is the pattern as sent, lower-cased;
// `lower_name` and `lower_path` the entry's file name and path text, lower-cased.
bool fallback_matches(std::string_view lower_pattern, std::string_view lower_name,
                      std::string_view lower_path);

// The existing regular files (links followed) the pattern finds in `folder`, the fallback's when
// the pattern finds none. The walk follows the ignore rules Grep and the index follow (.gitignore
// in a work tree, .ignore, hidden entries left out) except where the pattern names an entry
// literally ("node_modules/x/*.js", ".github/*.yml"), and walks no folder twice through links.
// Throws ToolError "Invalid pattern: {}" for a malformed pattern. Ends early when `cancel` fires
// or a limit is reached (then `stopped` says which).
GlobListing glob_files(std::string_view pattern, std::string_view folder,
                       const runtime::CancellationToken* cancel, const GlobLimits& limits = {});

// "No files found matching the pattern.", or the paths one per line with
// "\n\n[... showing first 200 results ...]" when there were more; then the note of a search
// that stopped early.
std::string glob_result_text(const GlobListing& listing);

}  // namespace quenlow::services::tools
