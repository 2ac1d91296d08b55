/*
 * Keeps the newest output of a pipe in memory while a reader thread drains it. start() hands the
 * read end to read_loop(), which appends to kept_ under mutex_ until the pipe ends, reading fails
 * or the destructor writes to wake_. text() waits on changed_ for that end, then copies out the
 * tail.
 */
#include "support/process/output_tail.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "support/process/error.h"

namespace quenlow::process {

OutputTail::OutputTail(std::size_t capacity) : capacity_(capacity) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw os_error(errno);
  read_end_.reset(ends[0]);
  write_end_.reset(ends[1]);
  int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) throw os_error(errno);
  wake_.reset(wake);
}

OutputTail::~OutputTail() {
  // Not joinable when start() was never called, so there is no thread to wake.
  if (reader_.joinable()) {
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_.get(), &one, sizeof one);
    reader_.join();
  }
}

Stdio OutputTail::stdio() const {
  return Stdio::from_fd(write_end_.get());
}

void OutputTail::start() {
  // While this copy stays open, the reader would never see the pipe's end, even with the child
  // gone.
  write_end_.reset();
  reader_ = std::thread([this] { read_loop(); });
}

OutputTail::Text OutputTail::text(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, bound, [&] { return ended_; });
  // Between trims kept_ may hold up to twice the capacity, so the surplus is cut off here in the
  // copy.
  if (kept_.size() <= capacity_) return {kept_, cut_};
  return {kept_.substr(kept_.size() - capacity_), true};
}

void OutputTail::read_loop() {
  char buffer[16 * 1024];
  pollfd fds[2] = {{read_end_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Checked before the data, so a stop ends the loop even when a writer never pauses.
    if (fds[1].revents != 0) break;
    ssize_t got = ::read(read_end_.get(), buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
    std::lock_guard lock(mutex_);
    kept_.append(buffer, static_cast<std::size_t>(got));
    // Trimmed in batches, so a chatty child costs a copy per capacity's worth, not per read.
    if (kept_.size() > 2 * capacity_) {
      // With a capacity of 100 and 210 bytes kept, this drops the oldest 110.
      kept_.erase(0, kept_.size() - capacity_);
      cut_ = true;
    }
  }
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

}  // namespace quenlow::process
