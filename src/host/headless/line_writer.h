// Writes whole lines to a file descriptor, one writer at a time, so lines from many threads
// never mix. Lines written inside a runtime::OutputBatch are held and leave together, in one
// write, when the batch closes or when the held lines reach kHeldBytes; every other line leaves
// at once, after any held before it.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "support/runtime/output_batch.h"

namespace quenlow::host::headless {

class LineWriter final : private runtime::OutputBatch::Writer {
 public:
  static constexpr std::size_t kHeldBytes = 256 * 1024;

  // `fd` stays owned by the caller and must outlive the writer.
  explicit LineWriter(int fd) : fd_(fd) {}
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;
  // Writes what is still held.
  ~LineWriter();

  // Writes `line` and a line feed as one unit. After a write error (the reader went away) every
  // later line is dropped. Any thread.
  void write_line(std::string_view line);
  // As write_line, for the line `append(std::string&)` appends to the writer's buffer.
  template <class Append>
  void write_line_with(Append&& append) {
    write_lines_with([&](std::string& out) {
      append(out);
      out += '\n';
    });
  }
  // As write_line_with, for the whole lines (each ended by its line feed) that `append` appends,
  // under one lock.
  template <class Append>
  void write_lines_with(Append&& append) {
    std::lock_guard lock(mutex_);
    if (broken_) return;
    append(held_);
    after_line();
  }

 private:
  void after_line();
  void write_held() override;
  void write_held_locked();

  std::mutex mutex_;  // guards the descriptor's write position, held_ and broken_
  int fd_;
  std::string held_;  // lines not written yet; its memory is kept for the next ones
  bool broken_ = false;
};

}  // namespace quenlow::host::headless
