// Splits a file descriptor's bytes into lines, with a bound on a line's length.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quenlow::host::headless {

struct Line {
  std::string text;       // without the line feed; cut at the bound when too_long
  bool too_long = false;  // the line exceeded the bound; its remainder was skipped
};

class LineReader {
 public:
  static constexpr std::size_t kDefaultMaxLine = 128 * 1024 * 1024;

  // `fd` stays owned by the caller.
  explicit LineReader(int fd, std::size_t max_line = kDefaultMaxLine)
      : fd_(fd), max_line_(max_line) {}

  // The next line, none at the end of input (or a read error). A last line without a line feed
  // is still returned. One thread.
  std::optional<Line> next();

 private:
  bool fill();

  int fd_;
  std::size_t max_line_;
  std::string buffer_;
  std::size_t start_ = 0;  // first unread byte of buffer_
  bool eof_ = false;
};

}  // namespace quenlow::host::headless
