#include "support/walk/walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "support/runtime/cancellation.h"
#include "support/walk/git_files.h"
#include "support/walk/ignore_rules.h"

namespace quenlow::walk {
namespace {

// The ignore files of one folder, and how to see a path from there.
struct Level {
  IgnoreRules ignore;     // .ignore
  IgnoreRules gitignore;  // .gitignore (read only inside a work tree)
  IgnoreRules exclude;    // info/exclude of the work tree whose top this folder is
  bool has_git = false;   // the folder holds ".git"
  bool any_git = false;   // it or one of its parents holds ".git"
  // A path relative to the walk root becomes relative to this folder by dropping `strip` bytes
  // (folders inside the walk) or by putting `prepend` in front (the root's parent folders).
  std::size_t strip = 0;
  std::string prepend;

  bool has_rules() const { return !ignore.empty() || !gitignore.empty() || !exclude.empty(); }
};

struct Listed {
  std::string name;
  unsigned char type;
};

struct DirKey {
  dev_t dev;
  ino_t ino;
  auto operator<=>(const DirKey&) const = default;
};

std::string join(std::string_view folder, std::string_view name) {
  std::string joined;
  joined.reserve(folder.size() + 1 + name.size());
  joined.append(folder);
  if (!joined.empty() && joined.back() != '/') joined.push_back('/');
  joined.append(name);
  return joined;
}

EntryType type_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::kFile;
  if (S_ISDIR(mode)) return EntryType::kDirectory;
  if (S_ISLNK(mode)) return EntryType::kSymlink;
  return EntryType::kOther;
}

IgnoreRules read_rules(const std::filesystem::path& path) {
  auto content = read_small_file(path);
  return content ? IgnoreRules::parse(*content) : IgnoreRules();
}

class Walk {
 public:
  Walk(const WalkOptions& options, const std::function<WalkAction(const WalkEntry&)>& visit)
      : options_(options), visit_(visit) {}

  void run(std::string_view root) {
    struct stat info {};
    std::string root_path(root);
    if (::stat(root_path.c_str(), &info) != 0) return;
    EntryType type = type_of(info.st_mode);
    WalkAction action = visit_(WalkEntry{root_path, {}, 0, type});
    if (action != WalkAction::kContinue || type != EntryType::kDirectory) return;
    if (options_.max_depth && *options_.max_depth == 0) return;
    if (options_.read_parents) push_parent_levels(root_path);
    std::string relative;
    walk_folder(root_path, relative, 1);
  }

 private:
  bool cancelled() const { return options_.cancel && options_.cancel->is_cancelled(); }

  // The levels of the root's parent folders, outermost first.
  void push_parent_levels(const std::string& root) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::canonical(root, error);
    if (error) return;
    std::vector<std::filesystem::path> parents;
    for (auto folder = absolute.parent_path(); !folder.empty(); folder = folder.parent_path()) {
      parents.push_back(folder);
      if (folder == folder.root_path()) break;
    }
    std::string absolute_text = absolute.string();
    for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
      Level level;
      std::string folder = it->string();
      std::size_t skip = folder.back() == '/' ? folder.size() : folder.size() + 1;
      level.prepend = absolute_text.substr(skip) + "/";
      struct stat info {};
      level.has_git = ::lstat((*it / ".git").c_str(), &info) == 0;
      fill_rules(level, *it, true, true);
      levels_.push_back(std::move(level));
    }
  }

  // Reads the rules of `folder` into `level` (whose has_git is set); a .gitignore counts only
  // inside a work tree. The flags say whether the files may exist at all.
  void fill_rules(Level& level, const std::filesystem::path& folder, bool maybe_ignore,
                  bool maybe_gitignore) {
    level.any_git = level.has_git || (!levels_.empty() && levels_.back().any_git);
    if (options_.read_ignore_files && maybe_ignore) level.ignore = read_rules(folder / ".ignore");
    if (options_.read_gitignore && level.any_git && maybe_gitignore) {
      level.gitignore = read_rules(folder / ".gitignore");
    }
    if (options_.read_git_exclude && level.has_git) {
      if (auto git_dir = git_common_dir(folder)) {
        level.exclude = read_rules(*git_dir / "info" / "exclude");
      }
    }
  }

  const IgnoreRules& global_rules() {
    if (!global_loaded_) {
      global_loaded_ = true;
      auto path =
          options_.global_excludes_file ? options_.global_excludes_file : global_excludes_file();
      if (path) global_ = read_rules(*path);
    }
    return global_;
  }

  // True when the rules exclude `relative` (an entry of the folder on top of `levels_`).
  bool ignored(const std::string& relative, bool is_dir) {
    RuleMatch from_ignore = RuleMatch::kNone;
    RuleMatch from_gitignore = RuleMatch::kNone;
    RuleMatch from_exclude = RuleMatch::kNone;
    const bool any_git = levels_.back().any_git;
    bool saw_git = false;
    std::string seen_from;
    for (auto level = levels_.rbegin(); level != levels_.rend(); ++level) {
      if (level->has_rules()) {
        std::string_view path;
        if (level->prepend.empty()) {
          path = std::string_view(relative).substr(level->strip);
        } else {
          seen_from = level->prepend + relative;
          path = seen_from;
        }
        if (from_ignore == RuleMatch::kNone) from_ignore = level->ignore.match(path, is_dir);
        if (any_git && !saw_git) {
          if (from_gitignore == RuleMatch::kNone) {
            from_gitignore = level->gitignore.match(path, is_dir);
          }
          if (from_exclude == RuleMatch::kNone) from_exclude = level->exclude.match(path, is_dir);
        }
      }
      saw_git = saw_git || level->has_git;
    }
    for (RuleMatch match : {from_ignore, from_gitignore, from_exclude}) {
      if (match != RuleMatch::kNone) return match == RuleMatch::kIgnore;
    }
    if (any_git && options_.read_global_excludes) {
      return global_rules().match(relative, is_dir) == RuleMatch::kIgnore;
    }
    return false;
  }

  // Lists `path` (whose entries sit at `depth`) and visits what the rules leave.
  void walk_folder(const std::string& path, const std::string& relative, std::size_t depth,
                   bool through_link = false) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (options_.follow_links && !first_visit(fd) && through_link) {
      ::close(fd);
      return;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      return;
    }
    std::vector<Listed> entries;
    bool has_ignore = false;
    bool has_gitignore = false;
    bool has_git = false;
    while (struct dirent* entry = ::readdir(dir)) {
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      has_ignore |= name == ".ignore";
      has_gitignore |= name == ".gitignore";
      has_git |= name == ".git";
      entries.push_back({std::string(name), entry->d_type});
    }
    std::sort(entries.begin(), entries.end(),
              [](const Listed& a, const Listed& b) { return a.name < b.name; });

    Level level;
    level.strip = relative.empty() ? 0 : relative.size() + 1;
    level.has_git = has_git;
    fill_rules(level, path, has_ignore, has_gitignore);
    levels_.push_back(std::move(level));

    for (const Listed& listed : entries) {
      if (stopped_ || cancelled()) {
        stopped_ = true;
        break;
      }
      const bool hidden = !options_.include_hidden && listed.name.front() == '.';
      if (hidden && !options_.admit) continue;
      std::string child_path = join(path, listed.name);
      std::string child_relative = relative.empty() ? listed.name : join(relative, listed.name);
      EntryType type = EntryType::kOther;
      switch (listed.type) {
        case DT_REG:
          type = EntryType::kFile;
          break;
        case DT_DIR:
          type = EntryType::kDirectory;
          break;
        case DT_LNK:
          type = EntryType::kSymlink;
          break;
        case DT_UNKNOWN: {
          struct stat info {};
          if (::fstatat(fd, listed.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            type = type_of(info.st_mode);
          }
          break;
        }
        default:
          break;
      }
      const bool link = type == EntryType::kSymlink;
      struct stat target {};
      if (link && options_.follow_links && ::fstatat(fd, listed.name.c_str(), &target, 0) == 0) {
        type = type_of(target.st_mode);
      }
      const bool is_dir = type == EntryType::kDirectory;
      const WalkEntry entry{child_path, child_relative, depth, type};
      if ((hidden || ignored(child_relative, is_dir)) &&
          !(options_.admit && options_.admit(entry))) {
        continue;
      }
      WalkAction action = visit_(entry);
      if (action == WalkAction::kStop) {
        stopped_ = true;
        break;
      }
      if (!is_dir || action == WalkAction::kSkip) continue;
      if (options_.max_depth && depth >= *options_.max_depth) continue;
      walk_folder(child_path, child_relative, depth + 1, link);
    }
    ::closedir(dir);
    levels_.pop_back();
  }

  const WalkOptions& options_;
  const std::function<WalkAction(const WalkEntry&)>& visit_;
  // True the first time the folder open as `fd` is seen in this walk. A folder reached through a
  // link is walked only then; its own path always walks it (that is never a cycle).
  bool first_visit(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    return walked_.insert(DirKey{info.st_dev, info.st_ino}).second;
  }

  std::vector<Level> levels_;  // outermost first; the folder being listed last
  std::set<DirKey> walked_;    // with links followed: every folder walked so far
  IgnoreRules global_;
  bool global_loaded_ = false;
  bool stopped_ = false;
};

}  // namespace

void walk(std::string_view root, const WalkOptions& options,
          const std::function<WalkAction(const WalkEntry&)>& visit) {
  Walk(options, visit).run(root);
}

}  // namespace quenlow::walk
