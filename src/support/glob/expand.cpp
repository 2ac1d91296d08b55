#include "support/glob/expand.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/glob/pattern.h"
#include "support/runtime/cancellation.h"

namespace quenlow::glob {
namespace {

// Marks a path that matched the last component already and only awaits the folder check.
constexpr std::size_t kMatched = static_cast<std::size_t>(-1);

struct Node {
  std::string path;
  EntryKind kind = EntryKind::kMissing;
  bool is_dir() const { return kind == EntryKind::kDirectory; }
};

EntryKind kind_of(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return EntryKind::kRegularFile;
  if (S_ISDIR(info.st_mode)) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

EntryKind stat_kind(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return EntryKind::kMissing;
  return kind_of(info);
}

bool exists_or_dangling(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 || ::lstat(path.c_str(), &info) == 0;
}

std::string join(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string joined;
  joined.reserve(folder.size() + 1 + name.size());
  joined.append(folder);
  if (joined.back() != '/') joined.push_back('/');
  joined.append(name);
  return joined;
}

std::string_view file_name(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string_view(path)
                                    : std::string_view(path).substr(slash + 1);
}

struct DirId {
  dev_t dev;
  ino_t ino;
  std::size_t pattern;
  bool operator==(const DirId&) const = default;
};

class Expansion {
 public:
  Expansion(std::vector<Pattern> patterns, bool require_dir,
            const std::function<void(const Match&)>& on_match,
            const runtime::CancellationToken* cancel)
      : patterns_(std::move(patterns)),
        require_dir_(require_dir),
        on_match_(on_match),
        cancel_(cancel) {}

  void run(Node scope) {
    if (!patterns_.empty()) fill(scope, 0);
  }

 private:
  bool stopped() const { return cancel_ && cancel_->is_cancelled(); }

  void emit(const Node& node) { on_match_(Match{node.path, node.kind}); }

  // One path that has to be matched against component `index` (or kMatched).
  void visit(const Node& node, std::size_t index) {
    if (index == kMatched) {
      if (!require_dir_ || node.is_dir()) emit(node);
      return;
    }
    const std::size_t last = patterns_.size() - 1;
    if (patterns_[index].is_recursive()) {
      std::size_t next = index;
      while (next + 1 < patterns_.size() && patterns_[next + 1].is_recursive()) ++next;
      if (node.is_dir()) {
        fill(node, next);
        if (next == last) {
          emit(node);
          return;
        }
      } else if (next == last) {
        return;
      }
      index = next + 1;
    }
    if (!patterns_[index].matches(file_name(node.path))) return;
    if (index == last) {
      if (!require_dir_ || node.is_dir()) emit(node);
    } else {
      fill(node, index + 1);
    }
  }

  void add(Node next, std::size_t index) {
    if (index + 1 == patterns_.size()) {
      visit(next, kMatched);
    } else {
      fill(next, index + 1);
    }
  }

  // The entries of `node` that may match component `index`.
  void fill(const Node& node, std::size_t index) {
    if (stopped()) return;
    const Pattern& pattern = patterns_[index];
    const bool current_folder = node.path == ".";
    if (pattern.is_literal()) {
      const std::string& name = pattern.literal();
      bool special = name == "." || name == "..";
      Node next;
      next.path = current_folder ? name : join(node.path, name);
      if (special ? node.is_dir() : exists_or_dangling(next.path)) {
        next.kind = stat_kind(next.path);
        add(std::move(next), index);
      }
      return;
    }
    if (!node.is_dir()) return;
    int fd = ::open(node.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      return;
    }
    struct stat self {};
    bool entered = false;
    if (pattern.is_recursive() && ::fstat(fd, &self) == 0) {
      DirId id{self.st_dev, self.st_ino, index};
      if (std::find(listing_.begin(), listing_.end(), id) != listing_.end()) {
        ::closedir(dir);  // a symbolic link led back to a folder being listed: a cycle
        return;
      }
      listing_.push_back(id);
      entered = true;
    }
    std::vector<Node> children;
    while (struct dirent* entry = ::readdir(dir)) {
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      Node child;
      child.path = current_folder ? std::string(name) : join(node.path, name);
      switch (entry->d_type) {
        case DT_REG:
          child.kind = EntryKind::kRegularFile;
          break;
        case DT_DIR:
          child.kind = EntryKind::kDirectory;
          break;
        case DT_LNK:
        case DT_UNKNOWN: {
          struct stat info {};
          child.kind =
              ::fstatat(fd, entry->d_name, &info, 0) == 0 ? kind_of(info) : EntryKind::kMissing;
          break;
        }
        default:
          child.kind = EntryKind::kOther;
      }
      children.push_back(std::move(child));
    }
    ::closedir(dir);
    std::sort(children.begin(), children.end(),
              [](const Node& a, const Node& b) { return a.path < b.path; });
    for (const Node& child : children) {
      if (stopped()) break;
      visit(child, index);
    }
    // "." and ".." are never listed: a pattern that opens with a literal dot may still name them.
    if (pattern.starts_with_literal_dot()) {
      for (std::string_view special : {std::string_view("."), std::string_view("..")}) {
        if (!pattern.matches(special)) continue;
        Node next;
        next.path = join(node.path, special);
        next.kind = EntryKind::kDirectory;
        add(std::move(next), index);
      }
    }
    if (entered) listing_.pop_back();
  }

  std::vector<Pattern> patterns_;
  bool require_dir_;
  const std::function<void(const Match&)>& on_match_;
  const runtime::CancellationToken* cancel_;
  std::vector<DirId> listing_;  // folders being listed for a `**`, outermost first
};

}  // namespace

void expand(std::string_view pattern, const std::function<void(const Match&)>& on_match,
            const runtime::CancellationToken* cancel) {
  Pattern whole(pattern);  // reports a malformed pattern with its position in the whole text
  (void)whole;
  const bool absolute = !pattern.empty() && pattern.front() == '/';
  std::string_view rest = absolute ? pattern.substr(1) : pattern;
  std::vector<Pattern> components;
  while (!rest.empty()) {
    auto slash = rest.find('/');
    components.emplace_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  Node scope;
  scope.path.assign(1, absolute ? '/' : '.');
  scope.kind = stat_kind(scope.path);
  const bool require_dir = !pattern.empty() && pattern.back() == '/';
  Expansion(std::move(components), require_dir, on_match, cancel).run(std::move(scope));
}

}  // namespace quenlow::glob
