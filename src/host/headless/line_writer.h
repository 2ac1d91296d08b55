// Writes whole lines to a file descriptor, one writer at a time, so lines from many threads
// never mix.
#pragma once

#include <mutex>
#include <string_view>

namespace quenlow::host::headless {

class LineWriter {
 public:
  // `fd` stays owned by the caller and must outlive the writer.
  explicit LineWriter(int fd) : fd_(fd) {}
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Writes `line` and a line feed as one unit. After a write error (the reader went away) every
  // later line is dropped. Any thread.
  void write_line(std::string_view line);

 private:
  std::mutex mutex_;  // guards the descriptor's write position and broken_
  int fd_;
  bool broken_ = false;
};

}  // namespace quenlow::host::headless
