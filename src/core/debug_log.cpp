/*
 * Stamps trace lines and appends them to a file opened afresh for each line, so callers share no
 * descriptor.
 */
#include "core/debug_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/data_dir.h"
#include "support/file/write_all.h"
#include "support/time/local_format.h"

namespace quenlow::core {

std::string debug_log_line(std::string_view message) {
  std::string line = "[";
  line += timefmt::local_log_stamp();
  line += "] ";
  line += message;
  line += '\n';
  return line;
}

void debug_log_to(const std::filesystem::path& file, std::string_view message) {
  // O_APPEND puts each write at the file's current end, even with other writers. O_CREAT makes the
  // file but not its folder, and 0600 applies only on creation.
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  file::write_all(fd, debug_log_line(message));  // a lost line is no error of the caller's
  ::close(fd);
}

void debug_log(std::string_view message) {
  auto dir = resolve_app_data_dir();
  if (!dir) return;
  debug_log_to(*dir / "debug.log", message);
}

}  // namespace quenlow::core
