/*
 * Opens a pseudo-terminal and moves bytes through its master side without ever blocking inside a
 * read or write call. The master is non-blocking, so waiting happens only in poll(), which watches
 * the stop_ eventfd as well. stop() makes that eventfd readable and nothing here reads it back, so
 * it wakes the current waiters and turns away later ones.
 */
#include "support/process/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "support/process/error.h"

namespace quenlow::process {
namespace {

winsize size_of(std::uint16_t rows, std::uint16_t cols) {
  winsize size{};
  size.ws_row = rows;
  size.ws_col = cols;
  return size;
}

}  // namespace

PseudoTerminal::PseudoTerminal(file::UniqueFd master, file::UniqueFd stop,
                               std::string terminal_path)
    : master_(std::move(master)),
      stop_(std::move(stop)),
      terminal_path_(std::move(terminal_path)) {}

PseudoTerminal PseudoTerminal::open(std::uint16_t rows, std::uint16_t cols) {
  // O_NOCTTY keeps the device from becoming this process's own controlling terminal. O_NONBLOCK is
  // what lets read_available() return at once and write() notice a full queue.
  file::UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!master) throw os_error(errno);
  if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) throw os_error(errno);
  char name[128];
  // ptsname_r() returns its error number, so rc is thrown here and not errno.
  if (int rc = ::ptsname_r(master.get(), name, sizeof name); rc != 0) throw os_error(rc);
  winsize size = size_of(rows, cols);
  if (::ioctl(master.get(), TIOCSWINSZ, &size) != 0) throw os_error(errno);
  file::UniqueFd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stop) throw os_error(errno);
  return PseudoTerminal(std::move(master), std::move(stop), name);
}

void PseudoTerminal::resize(std::uint16_t rows, std::uint16_t cols) {
  winsize size = size_of(rows, cols);
  if (::ioctl(master_.get(), TIOCSWINSZ, &size) != 0) throw os_error(errno);
}

bool PseudoTerminal::wait_for(short events, int timeout_ms, bool& ready) {
  pollfd fds[2] = {{master_.get(), events, 0}, {stop_.get(), POLLIN, 0}};
  ready = false;
  for (;;) {
    int rc = ::poll(fds, 2, timeout_ms);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) throw os_error(errno);
    break;
  }
  // The stop signal wins over a ready master. Hang-ups and errors on the master count as ready
  // too, so the caller's next system call reports them.
  if (fds[1].revents != 0) return false;
  ready = fds[0].revents != 0;
  return true;
}

PseudoTerminal::ReadResult PseudoTerminal::read(char* buffer, std::size_t size) {
  for (;;) {
    bool ready = false;
    if (!wait_for(POLLIN, -1, ready)) return {ReadEnd::kStopped, 0, 0};
    if (!ready) continue;
    ssize_t got = ::read(master_.get(), buffer, size);
    if (got > 0) return {ReadEnd::kData, static_cast<std::size_t>(got), 0};
    // Linux answers EIO on the master once the terminal side has been closed by all its holders.
    if (got == 0 || errno == EIO) return {ReadEnd::kEnd, 0, 0};
    if (errno == EAGAIN || errno == EINTR) continue;
    return {ReadEnd::kFailed, 0, errno};
  }
}

std::size_t PseudoTerminal::read_available(char* buffer, std::size_t size) {
  for (;;) {
    ssize_t got = ::read(master_.get(), buffer, size);
    if (got > 0) return static_cast<std::size_t>(got);
    if (got < 0 && errno == EINTR) continue;
    return 0;
  }
}

bool PseudoTerminal::write(std::string_view bytes) {
  // The loop below polls only when the queue is full, so without this check a write that fits
  // would still go through after stop().
  pollfd stopped{stop_.get(), POLLIN, 0};
  if (::poll(&stopped, 1, 0) > 0) return false;
  while (!bytes.empty()) {
    ssize_t written = ::write(master_.get(), bytes.data(), bytes.size());
    // A write may take only part of the bytes: if 4 of 10 go in, the remaining 6 are tried next.
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) throw os_error(errno);
    bool ready = false;
    if (!wait_for(POLLOUT, -1, ready)) return false;
  }
  return true;
}

bool PseudoTerminal::pause(std::chrono::nanoseconds duration) {
  // Rounded up, since poll() counts whole milliseconds: 300 microseconds become 1 ms, where
  // rounding down would give 0 and no wait.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
  if (ms <= 0) ms = 0;
  if (ms > std::numeric_limits<int>::max()) ms = std::numeric_limits<int>::max();
  pollfd fd{stop_.get(), POLLIN, 0};
  for (;;) {
    int rc = ::poll(&fd, 1, static_cast<int>(ms));
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) throw os_error(errno);
    // Zero means the time ran out; a positive count means stop_ became readable.
    return rc == 0;
  }
}

void PseudoTerminal::stop() {
  std::uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(stop_.get(), &one, sizeof one);
}

}  // namespace quenlow::process
