#include "services/agent_files/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "services/agent_files/error.h"
#include "support/text/utf8.h"

namespace quenlow::services::agent_files {

namespace {

[[noreturn]] void throw_errno(int error) {
  throw Error(std::system_category().message(error));
}

// Closes a descriptor when dropped.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, reporting the error a late write may surface; -1 errno on failure.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

}  // namespace

bool path_exists(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && status.type() != std::filesystem::file_type::not_found;
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  if (!text::is_valid_utf8(content)) return std::nullopt;
  return content;
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  // Owner-only: these files hold the user's memory and the agents' awareness.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd.get() < 0) throw_errno(errno);
  while (!content.empty()) {
    const ssize_t n = ::write(fd.get(), content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_errno(errno);
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  if (fd.close() != 0) throw_errno(errno);
}

void create_dirs(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return;
  const std::filesystem::path parent = dir.parent_path();
  if (!parent.empty() && parent != dir) create_dirs(parent);
  if (::mkdir(dir.c_str(), 0700) == 0) return;
  const int error = errno;
  if (error != EEXIST) throw_errno(error);
  // Something that is not a folder is in the way (or a folder appeared meanwhile).
  if (!std::filesystem::is_directory(dir, ec)) throw_errno(ENOTDIR);
}

}  // namespace quenlow::services::agent_files
