#include "host/headless/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quenlow::host::headless {

std::optional<Line> LineReader::next() {
  Line line;
  for (;;) {
    const char* begin = buffer_.data() + start_;
    std::size_t available = buffer_.size() - start_;
    const void* found = std::memchr(begin, '\n', available);
    std::size_t take =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - begin) : available;
    if (!line.too_long) {
      std::size_t room = max_line_ - line.text.size();
      if (take > room) {
        line.text.append(begin, room);
        line.too_long = true;
      } else {
        line.text.append(begin, take);
      }
    }
    if (found) {
      start_ += take + 1;
      return line;
    }
    start_ = buffer_.size();
    if (!fill()) {
      if (line.text.empty() && !line.too_long) return std::nullopt;
      return line;
    }
  }
}

bool LineReader::fill() {
  if (eof_) return false;
  buffer_.erase(0, start_);
  start_ = 0;
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      eof_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }
}

}  // namespace quenlow::host::headless
