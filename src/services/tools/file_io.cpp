#include "services/tools/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <vector>

#include "support/text/utf8.h"
#include "support/uuid/uuid.h"

namespace quenlow::services::tools {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxSymlinkHops = 40;
constexpr std::size_t kReadChunk = 64 * 1024;

// An owned descriptor, closed when dropped.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, reporting the error a delayed write may surface.
  void close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) throw FileError(os_error_text(errno));
  }

 private:
  int fd_;
};

[[noreturn]] void throw_errno() {
  throw FileError(os_error_text(errno));
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw_errno();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Writes the pieces through a buffer, so many small pieces make few system calls.
void write_pieces(int fd, std::span<const std::string_view> pieces) {
  std::string buffer;
  buffer.reserve(kReadChunk);
  for (std::string_view piece : pieces) {
    if (piece.size() >= kReadChunk) {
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
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
    std::vector<char> link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
    if (length < 0) throw_errno();
    const fs::path next(std::string(link.data(), static_cast<std::size_t>(length)));
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  throw FileError(os_error_text(ELOOP));
}

void write_in_place(const fs::path& target, std::span<const std::string_view> pieces) {
  Fd fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) throw_errno();
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  write_pieces(fd.get(), pieces);
  fd.close();
}

}  // namespace

std::string os_error_text(int error) {
  return std::error_code(error, std::generic_category()).message();
}

RegularFile RegularFile::open(const fs::path& path) {
  // O_NONBLOCK: opening a FIFO without a writer must not wait; cleared for the reads below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw_errno();
  RegularFile file(fd, 0);
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw_errno();
  if (S_ISDIR(info.st_mode)) throw FileError(os_error_text(EISDIR));
  if (!S_ISREG(info.st_mode)) throw FileError("not a regular file");
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file.size_ = static_cast<std::uint64_t>(info.st_size);
  return file;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t RegularFile::read(std::span<char> out) {
  while (true) {
    const ssize_t got = ::read(fd_, out.data(), out.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw_errno();
  }
}

std::string read_text_file(const fs::path& path) {
  RegularFile file = RegularFile::open(path);
  std::string text;
  text.reserve(static_cast<std::size_t>(file.size()));
  std::array<char, kReadChunk> chunk{};
  while (const std::size_t got = file.read(chunk)) text.append(chunk.data(), got);
  if (!text::is_valid_utf8(text)) throw FileError("stream did not contain valid UTF-8");
  return text;
}

void replace_file_contents(const fs::path& path, std::span<const std::string_view> pieces) {
  const fs::path target = final_target(path);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) throw FileError(os_error_text(EISDIR));
  if (exists && !S_ISREG(existing.st_mode)) return write_in_place(target, pieces);

  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // A name of its own length, so a target name near the system's limit still gets one.
  const fs::path temp = folder / (".quenlow-write-" + uuid::new_v4().substr(0, 8) + ".tmp");
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666));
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
    fd.close();
    if (::rename(temp.c_str(), target.c_str()) != 0) throw_errno();
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
}

}  // namespace quenlow::services::tools
