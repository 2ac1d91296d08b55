#include "host/headless/line_writer.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/file/write_all.h"

namespace quenlow::host::headless {

void LineWriter::write_line(std::string_view line) {
  std::string buffer;
  buffer.reserve(line.size() + 1);
  buffer.append(line);
  buffer.push_back('\n');
  std::lock_guard lock(mutex_);
  if (broken_) return;
  if (file::write_all(fd_, buffer) != 0) broken_ = true;
}

}  // namespace quenlow::host::headless
