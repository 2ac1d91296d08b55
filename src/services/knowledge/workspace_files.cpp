#include "services/knowledge/workspace_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

#include "support/text/trim.h"
#include "support/text/utf8.h"
#include "support/walk/walker.h"

namespace quenlow::services::knowledge {
namespace {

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

 private:
  int fd_;
};

// The file as a collected record, none when any rule drops it.
std::optional<WorkspaceFile> read_candidate(std::string_view path) {
  // Not blocking on a FIFO that replaced the file since the listing; fstat judges what opened.
  const Fd fd(::open(std::string(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(info.st_size) > kMaxCollectedFileBytes) return std::nullopt;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::array<char, 65536> chunk{};
  while (true) {
    const ssize_t got = ::read(fd.get(), chunk.data(), chunk.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
    // A file that grew past the limit while it was read is dropped like a larger one.
    if (bytes.size() > kMaxCollectedFileBytes) return std::nullopt;
  }
  if (std::string_view(bytes).substr(0, kBinaryProbeBytes).find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  if (!text::is_valid_utf8(bytes) || text::trim(bytes).empty()) return std::nullopt;
  WorkspaceFile file;
  file.path = std::string(path);
  if (info.st_mtim.tv_sec >= 0) file.mtime = std::to_string(info.st_mtim.tv_sec);
  file.content = std::move(bytes);
  return file;
}

}  // namespace

std::vector<WorkspaceFile> collect_workspace_files(std::string_view workspace) {
  std::vector<WorkspaceFile> files;
  walk::WalkOptions options;
  options.include_hidden = false;
  walk::walk(workspace, options, [&files](const walk::WalkEntry& entry) {
    if (entry.type == walk::EntryType::kFile) {
      if (std::optional<WorkspaceFile> file = read_candidate(entry.path)) {
        files.push_back(std::move(*file));
      }
    }
    return walk::WalkAction::kContinue;
  });
  return files;
}

}  // namespace quenlow::services::knowledge
