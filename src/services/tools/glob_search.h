// The Glob tool's search: the pattern expanded under the search folder, and when that finds no
// file, a walk of the folder with a small case-insensitive fallback match.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quenlow::runtime {
class CancellationToken;
}

namespace quenlow::services::tools {

inline constexpr std::size_t kGlobResultCap = 200;

// The pattern the matcher expands: `pattern` alone when it starts with "/" or holds ":",
// else the folder (trailing "/" removed, glob metacharacters escaped) + "/" + `pattern`.
std::string full_glob_pattern(std::string_view pattern, std::string_view folder);

// True when the fallback keeps an entry: `lower_pattern` is the pattern as sent, lower-cased;
// `lower_name` and `lower_path` the entry's file name and path text, lower-cased.
bool fallback_matches(std::string_view lower_pattern, std::string_view lower_name,
                      std::string_view lower_path);

// The sorted, unique paths of existing regular files the pattern finds in `folder` (the
// fallback's when the matcher finds none). Throws ToolError "Invalid pattern: {}" for a
// malformed pattern. Ends early when `cancel` fires.
std::vector<std::string> glob_files(std::string_view pattern, std::string_view folder,
                                    const runtime::CancellationToken* cancel);

// "No files found matching the pattern.", or the first 200 paths one per line with
// "\n\n[... showing first 200 results ...]" when there were more.
std::string glob_result_text(const std::vector<std::string>& paths);

}  // namespace quenlow::services::tools
