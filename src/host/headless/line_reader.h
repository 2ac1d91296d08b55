// Splits a file descriptor's bytes into lines, with a bound on a line's length. A line is read
// into one buffer that grows in place (realloc, which moves large blocks by remapping pages
// rather than copying them), so reading a line costs about its own size; the buffer shrinks
// back once a large line has been handed over.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quenlow::host::headless {

struct Line {
  // Without the line feed; valid until the reader's next call. For a line longer than the bound
  // it is the line's first bytes only (at most LineReader::kHeadBytes).
  std::string_view text;
  bool too_long = false;   // the line exceeded the bound; its remainder was skipped unread
  std::size_t length = 0;  // the whole line's length in bytes
};

class LineReader {
 public:
  // Bytes kept of a line beyond the bound, enough to find its leading members.
  static constexpr std::size_t kHeadBytes = 4096;

  // `fd` stays owned by the caller.
  LineReader(int fd, std::size_t max_line);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();

  // The next line, none at the end of input (or a read error). A last line without a line feed
  // is still returned. One thread.
  std::optional<Line> next();
  // Done with the last line: gives its memory back now rather than at the next call.
  void release();

 private:
  bool fill();
  void reserve(std::size_t capacity);
  Line skip_rest_of_line();

  int fd_;
  std::size_t max_line_;
  char* data_ = nullptr;  // malloc'd; bytes [start_, size_) are unread
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::size_t start_ = 0;
  std::size_t scanned_ = 0;  // bytes from start_ already searched for a line feed
  std::string head_;         // the kept head of a line beyond the bound
  bool eof_ = false;
};

}  // namespace quenlow::host::headless
