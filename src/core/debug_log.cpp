#include "core/debug_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/data_dir.h"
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
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string line = debug_log_line(message);
  std::string_view rest = line;
  while (!rest.empty()) {
    ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  ::close(fd);
}

void debug_log(std::string_view message) {
  auto dir = resolve_app_data_dir();
  if (!dir) return;
  debug_log_to(*dir / "debug.log", message);
}

}  // namespace quenlow::core
