/*
 * Reads text files whole and replaces file contents in such a way that a regular file holds either
 * its old content or the new one. A replacement first resolves links, then either writes a special
 * file directly or fills a temp file, restores owner and mode, and renames it into place. Failures
 * leave as FileError, so callers need no errno of their own.
 */
#include "services/tools/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "support/file/error_text.h"
#include "support/file/read_file.h"
#include "support/file/write_all.h"
#include "support/text/utf8.h"
#include "support/uuid/uuid.h"

namespace quenlow::services::tools {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxSymlinkHops = 40;
// The buffer size of write_pieces; a piece at least this big goes around the buffer.
constexpr std::size_t kReadChunk = 64 * 1024;

// Reads errno, so it has to run before another call can overwrite it.
[[noreturn]] void throw_errno() {
  throw FileError(file::system_error_text(errno));
}

// Closes now, reporting the error a delayed write may surface.
void close_checked(file::UniqueFd& fd) {
  if (fd.close() != 0 && errno != EINTR) throw_errno();
}

void write_all(int fd, std::string_view bytes) {
  if (const int error = file::write_all(fd, bytes)) throw FileError(file::system_error_text(error));
}

// Writes the pieces through a buffer, so many small pieces make few system calls.
void write_pieces(int fd, std::span<const std::string_view> pieces) {
  std::string buffer;
  buffer.reserve(kReadChunk);
  for (std::string_view piece : pieces) {
    if (piece.size() >= kReadChunk) {
      // What is buffered goes out first to keep the pieces in order: 10 bytes, 100 KiB and 5 bytes
      // are written in three steps, in that order.
      write_all(fd, buffer);
      buffer.clear();
      write_all(fd, piece);
      continue;
    }
    if (buffer.size() + piece.size() > kReadChunk) {
      write_all(fd, buffer);
      buffer.clear();
    }
    buffer.append(piece);
  }
  write_all(fd, buffer);
}

// `path` with every symlink of its last component followed (a dangling link gives the path it
// names).
fs::path final_target(const fs::path& path) {
  fs::path target = path;
  for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
    struct stat info {};
    // A path that does not exist stops here too, which is how a new file gets its target.
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
    // Some file systems, /proc among them, report a link's size as 0, hence the fallback length.
    std::vector<char> link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
    if (length < 0) throw_errno();
    const fs::path next(std::string(link.data(), static_cast<std::size_t>(length)));
    // A relative link counts from the folder it lies in: /a/b pointing to c/d gives /a/c/d.
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  throw FileError(file::system_error_text(ELOOP));
}

void write_in_place(const fs::path& target, std::span<const std::string_view> pieces) {
  // O_NONBLOCK makes opening a FIFO without a reader fail instead of hang. It is cleared again
  // below, so that writes wait on a full pipe rather than fail.
  file::UniqueFd fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) throw_errno();
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  write_pieces(fd.get(), pieces);
  close_checked(fd);
}

}  // namespace

RegularFile RegularFile::open(const fs::path& path) {
  file::OpenedFile opened = file::open_file(path);
  if (opened.error == file::kNotRegularFile) throw FileError("not a regular file");
  if (!opened) throw FileError(file::system_error_text(opened.error));
  return RegularFile(std::move(opened.fd), static_cast<std::uint64_t>(opened.info.st_size));
}

std::size_t RegularFile::read(std::span<char> out) {
  while (true) {
    const ssize_t got = ::read(fd_.get(), out.data(), out.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw_errno();
  }
}

std::string read_text_file(const fs::path& path) {
  file::FileRead read = file::read_file(path);
  if (read.error == file::kNotRegularFile) throw FileError("not a regular file");
  if (!read) throw FileError(file::system_error_text(read.error));
  if (!text::is_valid_utf8(read.bytes)) throw FileError("stream did not contain valid UTF-8");
  // A member is not moved on return by itself; without the move the whole text would be copied.
  return std::move(read.bytes);
}

void replace_file_contents(const fs::path& path, std::span<const std::string_view> pieces) {
  const fs::path target = final_target(path);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) throw FileError(file::system_error_text(EISDIR));
  if (exists && !S_ISREG(existing.st_mode)) return write_in_place(target, pieces);

  // The temp file has to lie beside the target because rename cannot cross file systems.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // A name of its own length, so a target name near the system's limit still gets one.
  const fs::path temp = folder / (".quenlow-write-" + uuid::new_v4().substr(0, 8) + ".tmp");
  // O_EXCL refuses a name that is already taken. During a replacement the temp file is open to its
  // owner alone until fchmod sets the old file's mode.
  file::UniqueFd fd(
      ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666));
  if (fd.get() < 0) throw_errno();
  try {
    write_pieces(fd.get(), pieces);
    if (exists) {
      // The owner first: changing it may clear the set-id bits that fchmod then restores.
      if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
        [[maybe_unused]] const int ignored = ::fchown(fd.get(), existing.st_uid, existing.st_gid);
      }
      if (::fchmod(fd.get(), existing.st_mode & 07777) != 0) throw_errno();
    }
    // Closed before the rename, so that a late write error still finds the old file in place.
    close_checked(fd);
    if (::rename(temp.c_str(), target.c_str()) != 0) throw_errno();
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
}

}  // namespace quenlow::services::tools
