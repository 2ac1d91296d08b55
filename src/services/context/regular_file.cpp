#include "services/context/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "support/text/utf8.h"

namespace quenlow::services::context {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kMaxContinuationBytes = 3;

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

bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

// Reads until `limit` bytes or the end of the file; false on a read error.
bool read_up_to(int fd, std::string& out, std::size_t limit) {
  while (out.size() < limit) {
    const std::size_t want = std::min(kReadChunk, limit - out.size());
    const std::size_t start = out.size();
    out.resize(start + want);
    const ssize_t got = ::read(fd, out.data() + start, want);
    if (got < 0) {
      out.resize(start);
      if (errno == EINTR) continue;
      return false;
    }
    out.resize(start + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  return true;
}

}  // namespace

std::optional<std::string> read_regular_text(const std::filesystem::path& path,
                                             std::optional<std::size_t> max_bytes) {
  // O_NONBLOCK: opening a FIFO returns at once instead of waiting for a writer; the type check
  // below then refuses it. A regular file ignores the flag.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);

  std::string text;
  // One byte past the limit tells whether the file goes on and whether the cut falls inside a
  // character.
  const std::size_t limit = max_bytes ? *max_bytes + 1 : static_cast<std::size_t>(-1);
  if (!max_bytes && info.st_size > 0) text.reserve(static_cast<std::size_t>(info.st_size));
  if (!read_up_to(fd.get(), text, limit)) return std::nullopt;
  if (max_bytes && text.size() > *max_bytes) {
    std::size_t cut = *max_bytes;
    for (std::size_t moved = 0;
         cut > 0 && moved < kMaxContinuationBytes && is_continuation(text[cut]); ++moved) {
      --cut;
    }
    if (is_continuation(text[cut])) return std::nullopt;  // no character starts near the mark
    text.resize(cut);
  }
  if (!text::is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace quenlow::services::context
