#include "services/file_ops/file_size.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "services/file_ops/file_ops_error.h"
#include "support/file/error_text.h"
#include "support/file/read_file.h"

namespace quenlow::services::file_ops {
namespace {

struct FolderId {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderId&) const = default;
};

// One folder being listed, and its identity among the folders above it.
struct Level {
  DIR* dir;
  FolderId id;
};

// Whether `path` lies on a file system of the kernel's own (/proc, /sys and their kin), whose
// files show a size that is not their content's.
bool on_kernel_file_system(const std::string& path) {
  struct statfs disk {};
  if (::statfs(path.c_str(), &disk) != 0) return false;
  switch (disk.f_type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case SECURITYFS_MAGIC:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::uint64_t get_file_size(const std::string& path) {
  refuse_nul(path, "获取元数据失败");
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0)
    throw step_failed("获取元数据失败", file::os_error_text(errno));
  if (S_ISDIR(status.st_mode)) return dir_size_recursive(path);
  // A FIFO, a device or a file of /proc has no size to answer.
  if (!S_ISREG(status.st_mode) || on_kernel_file_system(path)) {
    throw step_failed("获取元数据失败", file::os_error_text(file::kNotRegularFile));
  }
  return static_cast<std::uint64_t>(status.st_size);
}

std::uint64_t dir_size_recursive(const std::string& folder) {
  std::uint64_t total = 0;
  std::vector<Level> stack;
  auto enter = [&](int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
      ::close(fd);
      return;
    }
    FolderId id{status.st_dev, status.st_ino};
    for (const auto& level : stack) {
      if (level.id == id) {
        ::close(fd);
        return;
      }
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      return;
    }
    stack.push_back({dir, id});
  };

  int top = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top < 0) return 0;
  enter(top);
  while (!stack.empty()) {
    DIR* dir = stack.back().dir;
    dirent* entry = ::readdir(dir);
    if (!entry) {
      ::closedir(dir);
      stack.pop_back();
      continue;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    int parent = ::dirfd(dir);
    struct stat target {};
    if (::fstatat(parent, name, &target, 0) != 0) continue;  // a broken link, a vanished entry
    if (S_ISREG(target.st_mode)) {
      struct stat own {};
      if (::fstatat(parent, name, &own, AT_SYMLINK_NOFOLLOW) == 0) {
        total += static_cast<std::uint64_t>(own.st_size);
      }
    } else if (S_ISDIR(target.st_mode)) {
      int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd >= 0) enter(fd);
    }
  }
  return total;
}

}  // namespace quenlow::services::file_ops
