#include "services/tools/glob_search.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>

#include "services/tools/tool.h"
#include "support/glob/expand.h"
#include "support/glob/pattern.h"
#include "support/text/case_map.h"
#include "support/text/utf8.h"
#include "support/walk/walker.h"

namespace quenlow::services::tools {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string without_recursive_prefixes(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern.substr(i, 3) == "**/") {
      i += 3;
    } else {
      out.push_back(pattern[i++]);
    }
  }
  return out;
}

bool is_regular_file(std::string_view path) {
  struct stat info {};
  return ::stat(std::string(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string lower_or_empty(std::string_view text) {
  return text::is_valid_utf8(text) ? text::to_lower(text) : std::string();
}

std::vector<std::string> fallback_files(std::string_view pattern, std::string_view folder,
                                        const runtime::CancellationToken* cancel) {
  const std::string lower_pattern = text::to_lower(pattern);
  const bool by_path = lower_pattern.rfind("**/*.", 0) != 0 &&
                       lower_pattern.find_first_of("/\\") != std::string::npos;
  std::vector<std::string> kept;
  walk::WalkOptions options;
  options.cancel = cancel;
  walk::walk(folder, options, [&](const walk::WalkEntry& entry) {
    bool regular = entry.type == walk::EntryType::kFile ||
                   (entry.type == walk::EntryType::kSymlink && is_regular_file(entry.path));
    if (!regular) return walk::WalkAction::kContinue;
    auto slash = entry.path.rfind('/');
    std::string_view name =
        slash == std::string_view::npos ? entry.path : entry.path.substr(slash + 1);
    std::string lower_path = by_path ? lower_or_empty(entry.path) : std::string();
    if (fallback_matches(lower_pattern, lower_or_empty(name), lower_path)) {
      kept.push_back(text::to_utf8_lossy(entry.path));
    }
    return walk::WalkAction::kContinue;
  });
  return kept;
}

}  // namespace

std::string full_glob_pattern(std::string_view pattern, std::string_view folder) {
  if (pattern.rfind('/', 0) == 0 || pattern.find(':') != std::string_view::npos) {
    return std::string(pattern);
  }
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  return glob::escape(folder) + "/" + std::string(pattern);
}

bool fallback_matches(std::string_view lower_pattern, std::string_view lower_name,
                      std::string_view lower_path) {
  if (lower_pattern.rfind("**/*.", 0) == 0) {
    return ends_with(lower_name, std::string(".") + std::string(lower_pattern.substr(5)));
  }
  if (lower_pattern.find_first_of("/\\") != std::string_view::npos) {
    return ends_with(lower_path, without_recursive_prefixes(lower_pattern));
  }
  return lower_name == lower_pattern;
}

std::vector<std::string> glob_files(std::string_view pattern, std::string_view folder,
                                    const runtime::CancellationToken* cancel) {
  std::vector<std::string> paths;
  try {
    glob::expand(
        full_glob_pattern(pattern, folder),
        [&](const glob::Match& match) {
          if (match.kind == glob::EntryKind::kRegularFile) {
            paths.push_back(text::to_utf8_lossy(match.path));
          }
        },
        cancel);
  } catch (const glob::PatternError& error) {
    throw ToolError(fmt::format("Invalid pattern: {}", error.what()));
  }
  if (paths.empty()) paths = fallback_files(pattern, folder, cancel);
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

std::string glob_result_text(const std::vector<std::string>& paths) {
  if (paths.empty()) return "No files found matching the pattern.";
  std::string text;
  std::size_t shown = std::min(paths.size(), kGlobResultCap);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) text.push_back('\n');
    text.append(paths[i]);
  }
  if (paths.size() > kGlobResultCap) {
    text.append(fmt::format("\n\n[... showing first {} results ...]", kGlobResultCap));
  }
  return text;
}

}  // namespace quenlow::services::tools
