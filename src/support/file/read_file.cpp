#include "support/file/read_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace quenlow::file {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// With less room than this left in the string, a read goes through a buffer on the stack first:
// at the end of a file whose size was reserved, that read finds the end without growing the
// string by a zeroed chunk.
constexpr std::size_t kProbeBytes = 4096;

// The file `fd` names, kept only when it is a regular file; `open_error` is the errno of a failed
// open.
OpenedFile finish_open(int fd, int open_error) {
  OpenedFile file;
  if (fd < 0) {
    file.error = open_error;
    return file;
  }
  file.fd.reset(fd);
  if (::fstat(fd, &file.info) != 0) {
    file.error = errno;
  } else if (S_ISDIR(file.info.st_mode)) {
    file.error = EISDIR;
  } else if (!S_ISREG(file.info.st_mode)) {
    file.error = kNotRegularFile;
  } else {
    // The open did not wait; the reads may.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  if (file.error != 0) file.fd.reset();
  return file;
}

int open_flags(const OpenOptions& options) {
  // O_NONBLOCK: opening a FIFO returns at once instead of waiting for a writer; the type check
  // then refuses it. A regular file ignores the flag.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (!options.follow_links) flags |= O_NOFOLLOW;
  return flags;
}

FileRead read_opened(OpenedFile file, std::size_t max_bytes) {
  FileRead read;
  if (!file) {
    read.error = file.error;
    return read;
  }
  if (S_ISREG(file.info.st_mode) && file.info.st_size > 0) {
    read.bytes.reserve(std::min(static_cast<std::size_t>(file.info.st_size), max_bytes));
  }
  read.error = read_up_to(file.fd.get(), read.bytes, max_bytes);
  if (read.error != 0) read.bytes.clear();
  return read;
}

}  // namespace

OpenedFile open_file(const std::filesystem::path& path, const OpenOptions& options) {
  const int fd = ::open(path.c_str(), open_flags(options));
  return finish_open(fd, errno);
}

OpenedFile open_file_at(int dir_fd, const std::string& name, const OpenOptions& options) {
  const int fd = ::openat(dir_fd, name.c_str(), open_flags(options));
  return finish_open(fd, errno);
}

int read_up_to(int fd, std::string& out, std::size_t max_bytes) {
  while (out.size() < max_bytes) {
    const std::size_t left = max_bytes - out.size();
    const std::size_t spare = out.capacity() - out.size();
    if (spare < kProbeBytes && spare < left) {
      char probe[kProbeBytes];
      const ssize_t got = ::read(fd, probe, std::min(sizeof probe, left));
      if (got < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (got == 0) break;
      const bool outgrew = static_cast<std::size_t>(got) > spare;
      out.append(probe, static_cast<std::size_t>(got));
      // More than the room that was left: there is likely more, so room for a whole chunk (the
      // string grows geometrically).
      if (outgrew) out.reserve(out.size() + std::min(max_bytes - out.size(), kReadChunk));
      continue;
    }
    const std::size_t want = std::min({spare, left, kReadChunk});
    const std::size_t start = out.size();
    out.resize(start + want);
    const ssize_t got = ::read(fd, out.data() + start, want);
    if (got < 0) {
      out.resize(start);
      if (errno == EINTR) continue;
      return errno;
    }
    out.resize(start + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  return 0;
}

FileRead read_file(const std::filesystem::path& path, const OpenOptions& options,
                   std::size_t max_bytes) {
  return read_opened(open_file(path, options), max_bytes);
}

FileRead read_file_at(int dir_fd, const std::string& name, const OpenOptions& options,
                      std::size_t max_bytes) {
  return read_opened(open_file_at(dir_fd, name, options), max_bytes);
}

}  // namespace quenlow::file
