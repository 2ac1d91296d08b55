/*
 * Points standard error at an in-memory file and later puts the real one back. While output is
 * held, release and fail both end in restore_and_write, which writes the given first text and then
 * copies the held bytes; when nothing is held, fail writes its message directly.
 */
#include "app/startup_log_hold.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "support/file/write_all.h"

namespace quenlow::app {

StartupLogHold::StartupLogHold(bool active) {
  if (!active) return;
  std::fflush(stderr);
  held_fd_ = ::memfd_create("startup-log", MFD_CLOEXEC);
  if (held_fd_ < 0) return;
  saved_fd_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_fd_ < 0 || ::dup2(held_fd_, STDERR_FILENO) < 0) {
    if (saved_fd_ >= 0) ::close(saved_fd_);
    ::close(held_fd_);
    // With both at -1 the object holds nothing, and output goes straight to standard error.
    saved_fd_ = held_fd_ = -1;
  }
}

StartupLogHold::~StartupLogHold() {
  release();
}

void StartupLogHold::release() {
  restore_and_write({});
}

void StartupLogHold::fail(std::string_view message) {
  std::string line(message);
  line += '\n';
  if (saved_fd_ < 0) {
    std::fflush(stderr);
    file::write_all(STDERR_FILENO, line);
    return;
  }
  restore_and_write(line);
}

void StartupLogHold::restore_and_write(std::string_view first) {
  if (saved_fd_ < 0) return;
  // Must come before the dup2, so that text still in stdio's buffer lands in the held file and
  // stays behind the message.
  std::fflush(stderr);
  ::dup2(saved_fd_, STDERR_FILENO);
  ::close(saved_fd_);
  saved_fd_ = -1;
  file::write_all(STDERR_FILENO, first);
  ::lseek(held_fd_, 0, SEEK_SET);
  char buffer[8192];
  for (ssize_t got; (got = ::read(held_fd_, buffer, sizeof buffer)) > 0;) {
    file::write_all(STDERR_FILENO, std::string_view(buffer, static_cast<std::size_t>(got)));
  }
  ::close(held_fd_);
  held_fd_ = -1;
}

}  // namespace quenlow::app
