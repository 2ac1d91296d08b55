/*
 * Finds files by pattern and turns them into the result text. The pattern is joined to the folder,
 * split into a literal root and components to match, and walked with folders pruned as soon as
 * nothing below them can match. When that finds nothing, a looser search that ignores case goes
 * over the folder itself. Both searches draw on one Budget and collect into one BestPaths, so the
 * limits hold for the call as a whole.
 */
#include "services/tools/glob_search.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <set>

#include "services/tools/tool.h"
#include "support/glob/pattern.h"
#include "support/runtime/cancellation.h"
#include "support/text/case_map.h"
#include "support/text/utf8.h"
#include "support/walk/walker.h"

namespace quenlow::services::tools {
namespace {

using Components = std::vector<std::string_view>;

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

bool is_regular_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A name that is not valid UTF-8 becomes empty, which cannot equal or end with a non-empty text.
std::string lower_or_empty(std::string_view text) {
  return text::is_valid_utf8(text) ? text::to_lower(text) : std::string();
}

// Empty components vanish, so "/a//b/" gives "a" and "b". The parts are views into `path`, whose
// text must outlive them.
Components split_path(std::string_view path) {
  Components parts;
  while (!path.empty()) {
    auto slash = path.find('/');
    if (slash != 0) parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

// The first 200 paths in byte order, and whether any fell off.
class BestPaths {
 public:
  void add(std::string path) {
    // Once the set is full, a path at or past the largest kept one cannot enter. It counts as a
    // further result unless it equals that largest path, which makes it a duplicate.
    if (kept_.size() == kGlobResultCap && !(path < *kept_.rbegin())) {
      more_ = more_ || path != *kept_.rbegin();
      return;
    }
    if (!kept_.insert(std::move(path)).second) return;
    if (kept_.size() > kGlobResultCap) {
      // The new path sorted before the largest one, which now has to make room; the set holds at
      // most one path over the cap, and only for this moment.
      kept_.erase(std::prev(kept_.end()));
      more_ = true;
    }
  }
  bool empty() const { return kept_.empty(); }
  GlobListing listing(std::optional<std::string> stopped) const {
    return {{kept_.begin(), kept_.end()}, more_, std::move(stopped)};
  }

 private:
  std::set<std::string> kept_;
  bool more_ = false;
};

// The bounds of one search: entries seen and time taken.
class Budget {
 public:
  explicit Budget(const GlobLimits& limits)
      : limits_(limits), started_(std::chrono::steady_clock::now()) {}

  // Counts one entry; false once a bound is passed (and stopped() says which).
  bool spend() {
    if (stopped_) return false;
    // With a limit of N, entry N still passes and entry N + 1 stops the search. The clock is read
    // only at every 1024th entry, so a search may run somewhat past its time, and a short one does
    // not check it at all.
    if (++entries_ > limits_.max_entries) {
      stopped_ = fmt::format("the search stopped after {} entries", limits_.max_entries);
    } else if ((entries_ & 1023) == 0 &&
               std::chrono::steady_clock::now() - started_ > limits_.max_time) {
      stopped_ =
          fmt::format("the search stopped after {} seconds",
                      std::chrono::duration_cast<std::chrono::seconds>(limits_.max_time).count());
    }
    return !stopped_;
  }
  const std::optional<std::string>& stopped() const { return stopped_; }

 private:
  // Held by reference, so the limits must outlive the budget.
  const GlobLimits& limits_;
  std::chrono::steady_clock::time_point started_;
  std::size_t entries_ = 0;
  std::optional<std::string> stopped_;
};

// A pattern as the walk uses it: the literal folder to walk, and the components to match below.
class WalkPattern {
 public:
  explicit WalkPattern(std::string_view full) {
    (void)glob::Pattern(full);  // reports a malformed pattern with its position in the whole text
    // Noted here because split_path loses the trailing slash.
    folders_only_ = !full.empty() && full.back() == '/';
    root_ = full.starts_with('/') ? "/" : "";
    bool literal = true;
    for (std::string_view part : split_path(full)) {
      glob::Pattern pattern(part);
      if (literal && pattern.is_literal()) {
        if (!root_.empty() && root_.back() != '/') root_ += '/';
        // Takes the literal text and not the part as spelled, which may carry the escapes added by
        // full_glob_pattern.
        root_ += pattern.literal();
        continue;
      }
      literal = false;
      rest_.push_back(std::move(pattern));
    }
    if (root_.empty()) root_ = ".";
  }

  // The folder to walk (or, with nothing to match below it, the one path to check).
  const std::string& root() const { return root_; }
  bool whole_path_literal() const { return rest_.empty(); }
  bool folders_only() const { return folders_only_; }

  // True when the path below the root matches every component.
  bool matches(const Components& parts) const { return match(0, parts, 0, Goal::kWhole); }
  // True when something below this folder can still match.
  bool may_match_below(const Components& parts) const { return match(0, parts, 0, Goal::kPrefix); }
  // True when the pattern spells this entry's name out (a literal component, or one opening with
  // a literal dot for a hidden name), so that it is found even where the rules leave it out.
  bool names(const Components& parts) const { return match(0, parts, 0, Goal::kNamed); }

 private:
  enum class Goal { kWhole, kPrefix, kNamed };

  bool match(std::size_t p, const Components& parts, std::size_t c, Goal goal) const {
    if (c == parts.size()) {
      if (goal == Goal::kPrefix) return p < rest_.size();
      if (goal == Goal::kNamed) return false;
      while (p < rest_.size() && rest_[p].is_recursive()) ++p;
      // Recursive components may stand for no folder at all, so those at the end are passed over
      // first.
      return p == rest_.size();
    }
    if (p == rest_.size()) return false;
    const glob::Pattern& pattern = rest_[p];
    if (pattern.is_recursive()) {
      // Either "**" ends here and the next component tries the same part, or it takes this part
      // and goes on.
      return match(p + 1, parts, c, goal) || match(p, parts, c + 1, goal);
    }
    if (!pattern.matches(parts[c])) return false;
    if (goal == Goal::kNamed && c + 1 == parts.size()) {
      return pattern.is_literal() ||
             (parts[c].starts_with('.') && pattern.starts_with_literal_dot());
    }
    return match(p + 1, parts, c + 1, goal);
  }

  std::string root_;
  std::vector<glob::Pattern> rest_;
  bool folders_only_ = false;
};

// The walk both steps share: the ignore rules of Grep and the index, links followed once.
walk::WalkOptions walk_options(const runtime::CancellationToken* cancel) {
  walk::WalkOptions options;
  options.include_hidden = false;
  options.follow_links = true;
  options.cancel = cancel;
  return options;
}

// The path a relative pattern names, as the pattern spells it ("src/a.rs", not "./src/a.rs").
std::string_view shown_path(const walk::WalkEntry& entry, bool relative_root) {
  return relative_root ? entry.relative_path : entry.path;
}

void expand(const WalkPattern& pattern, const runtime::CancellationToken* cancel, Budget& budget,
            BestPaths& best) {
  if (pattern.whole_path_literal()) {
    // Without wildcards there is nothing to walk: one stat decides, and neither the ignore rules
    // nor the budget come into it.
    if (!pattern.folders_only() && is_regular_file(pattern.root())) {
      best.add(text::to_utf8_lossy(pattern.root()));
    }
    return;
  }
  const bool relative_root = pattern.root() == ".";
  walk::WalkOptions options = walk_options(cancel);
  options.admit = [&](const walk::WalkEntry& entry) {
    return pattern.names(split_path(entry.relative_path));
  };
  walk::walk(pattern.root(), options, [&](const walk::WalkEntry& entry) {
    // The root itself has no part to match and is not charged to the budget.
    if (entry.depth == 0) return walk::WalkAction::kContinue;
    if (!budget.spend()) return walk::WalkAction::kStop;
    const Components parts = split_path(entry.relative_path);
    if (entry.type == walk::EntryType::kDirectory) {
      return pattern.may_match_below(parts) ? walk::WalkAction::kContinue : walk::WalkAction::kSkip;
    }
    if (entry.type == walk::EntryType::kFile && !pattern.folders_only() && pattern.matches(parts)) {
      best.add(text::to_utf8_lossy(shown_path(entry, relative_root)));
    }
    return walk::WalkAction::kContinue;
  });
}

void fallback(std::string_view pattern, std::string_view folder,
              const runtime::CancellationToken* cancel, Budget& budget, BestPaths& best) {
  const std::string lower_pattern = text::to_lower(pattern);
  // Mirrors the order of tests in fallback_matches, so that the whole path is lowered only when it
  // will be compared. The two must change together, or that comparison would get an empty path.
  const bool by_path = lower_pattern.rfind("**/*.", 0) != 0 &&
                       lower_pattern.find_first_of("/\\") != std::string::npos;
  walk::walk(folder, walk_options(cancel), [&](const walk::WalkEntry& entry) {
    if (entry.depth > 0 && !budget.spend()) return walk::WalkAction::kStop;
    if (entry.type != walk::EntryType::kFile) return walk::WalkAction::kContinue;
    auto slash = entry.path.rfind('/');
    std::string_view name =
        slash == std::string_view::npos ? entry.path : entry.path.substr(slash + 1);
    std::string lower_path = by_path ? lower_or_empty(entry.path) : std::string();
    if (fallback_matches(lower_pattern, lower_or_empty(name), lower_path)) {
      best.add(text::to_utf8_lossy(entry.path));
    }
    return walk::WalkAction::kContinue;
  });
}

}  // namespace

std::string full_glob_pattern(std::string_view pattern, std::string_view folder) {
  // An absolute pattern, or one holding a colon, is used as it stands and the folder is ignored.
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

GlobListing glob_files(std::string_view pattern, std::string_view folder,
                       const runtime::CancellationToken* cancel, const GlobLimits& limits) {
  std::optional<WalkPattern> walk_pattern;
  try {
    walk_pattern.emplace(full_glob_pattern(pattern, folder));
  } catch (const glob::PatternError& error) {
    throw ToolError(fmt::format("Invalid pattern: {}", error.what()));
  }
  Budget budget(limits);
  BestPaths best;
  expand(*walk_pattern, cancel, budget, best);
  // A search that ran out of budget gets no second walk; its empty listing carries the reason for
  // the stop instead.
  if (best.empty() && !budget.stopped()) fallback(pattern, folder, cancel, budget, best);
  return best.listing(budget.stopped());
}

std::string glob_result_text(const GlobListing& listing) {
  std::string text;
  for (std::size_t i = 0; i < listing.paths.size(); ++i) {
    if (i > 0) text.push_back('\n');
    text.append(listing.paths[i]);
  }
  if (listing.paths.empty()) text = "No files found matching the pattern.";
  if (listing.more) {
    text.append(fmt::format("\n\n[... showing first {} results ...]", kGlobResultCap));
  }
  // May follow the text for no files, which then tells that the search was cut short.
  if (listing.stopped) {
    text.append(fmt::format("\n\n[... {}; narrow the path or the pattern ...]", *listing.stopped));
  }
  return text;
}

}  // namespace quenlow::services::tools
