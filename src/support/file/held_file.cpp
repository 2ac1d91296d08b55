#include "support/file/held_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace quenlow::file {
namespace {

bool is_file_or_folder(const struct stat& st) {
  return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

bool same_entry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool names_open(const std::filesystem::path& path, int fd) {
  struct stat named {};
  struct stat open {};
  return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && same_entry(named, open);
}

bool try_hold(int fd) {
  return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

std::optional<UniqueFd> take_unheld(const std::filesystem::path& path) {
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || !is_file_or_folder(named)) return std::nullopt;
  // Should a FIFO have taken the name since, O_NONBLOCK opens it without waiting for a writer.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat open {};
  if (!fd || ::fstat(fd.get(), &open) != 0 || !same_entry(named, open) ||
      !is_file_or_folder(open)) {
    return std::nullopt;
  }
  if (!try_hold(fd.get()) || !names_open(path, fd.get())) return std::nullopt;
  return fd;
}

}  // namespace quenlow::file
