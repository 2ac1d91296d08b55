#include "host/headless/line_writer.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace quenlow::host::headless {

void LineWriter::write_line(std::string_view line) {
  std::string buffer;
  buffer.reserve(line.size() + 1);
  buffer.append(line);
  buffer.push_back('\n');
  std::lock_guard lock(mutex_);
  if (broken_) return;
  if (!write_all(buffer)) broken_ = true;
}

bool LineWriter::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace quenlow::host::headless
