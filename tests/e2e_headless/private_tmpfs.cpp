/*
 * Moves the process into a mount namespace of its own, mounts a size-limited tmpfs there and lets
 * tests run it out of space. The mount's path sits in one static that enter_private_tmpfs sets
 * only after the mount succeeded, so an empty path means there is nothing to unmount. fill_disk
 * and remove_filler do not read it: they work in whichever folder the caller passes.
 */
#include "private_tmpfs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace quenlow::e2e {
namespace {

std::filesystem::path& folder() {
  static std::filesystem::path path;
  return path;
}

bool write_file(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  // The text is buffered, so a refusal by the kernel may show only when close flushes it; the
  // state is read after that.
  out.close();
  return static_cast<bool>(out);
}

// A user namespace in which this process keeps its user and group and may mount.
bool enter_user_namespace() {
  // Both ids are read before unshare: until the maps are written, the new namespace reports
  // overflow ids instead.
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER) != 0) return false;
  // An unprivileged process may write gid_map only after setgroups is denied.
  return write_file("/proc/self/setgroups", "deny") &&
         write_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
         write_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

}  // namespace

bool enter_private_tmpfs(std::size_t bytes) {
  std::string path = ::testing::TempDir() + "private_tmpfs_XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) {
    std::perror("mkdtemp");
    return false;
  }
  // Private propagation keeps a mount made as root from spreading back to the namespace the
  // process came from.
  const bool isolated = (::geteuid() == 0 || enter_user_namespace()) &&
                        ::unshare(CLONE_NEWNS) == 0 &&
                        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (!isolated || ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    std::fprintf(stderr, "no private tmpfs: %s\n", std::strerror(errno));
    ::rmdir(path.c_str());
    return false;
  }
  folder() = path;
  return true;
}

void leave_private_tmpfs() {
  if (folder().empty()) return;
  ::umount2(folder().c_str(), MNT_DETACH);
  ::rmdir(folder().c_str());
  folder().clear();
}

const std::filesystem::path& private_tmpfs() {
  return folder();
}

void fill_disk(const std::filesystem::path& dir, std::size_t keep) {
  const std::filesystem::path filler = dir / "filler";
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  const std::vector<char> block(1 << 20, 'x');
  off_t size = 0;
  for (;;) {
    // With less than a block free, write stores a part and returns its count; the next call then
    // fails with ENOSPC.
    const ssize_t written = ::write(fd, block.data(), block.size());
    if (written <= 0) break;
    size += written;
  }
  EXPECT_EQ(errno, ENOSPC);
  // A keep larger than the file would make the ftruncate length negative.
  ASSERT_GE(size, static_cast<off_t>(keep));
  EXPECT_EQ(::ftruncate(fd, size - static_cast<off_t>(keep)), 0);
  ::close(fd);
}

void remove_filler(const std::filesystem::path& dir) {
  std::filesystem::remove(dir / "filler");
}

}  // namespace quenlow::e2e
