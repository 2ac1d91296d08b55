#include "host/headless/line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace quenlow::host::headless {

namespace {

// The least free room a read asks for, the most one read takes (so the bound is checked every
// megabyte even on a file), and what the buffer shrinks back to.
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kMaxRead = 1024 * 1024;
constexpr std::size_t kIdleCapacity = 4 * kChunk;

}  // namespace

LineReader::LineReader(int fd, std::size_t max_line) : fd_(fd), max_line_(max_line) {}

LineReader::~LineReader() {
  std::free(data_);
}

void LineReader::reserve(std::size_t capacity) {
  void* grown = std::realloc(data_, capacity);
  if (!grown) throw std::bad_alloc();
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
}

void LineReader::release() {
  const std::size_t left = size_ - start_;
  if (start_ > 0 && left > 0) std::memmove(data_, data_ + start_, left);
  size_ = left;
  start_ = 0;
  scanned_ = 0;
  if (capacity_ > kIdleCapacity && left <= kIdleCapacity / 2) reserve(kIdleCapacity);
  head_.clear();
  head_.shrink_to_fit();
}

std::optional<Line> LineReader::next() {
  release();
  for (;;) {
    const char* begin = data_ + start_;
    const std::size_t available = size_ - start_;
    const void* found =
        available > scanned_ ? std::memchr(begin + scanned_, '\n', available - scanned_) : nullptr;
    if (found) {
      const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - begin);
      start_ += length + 1;
      scanned_ = 0;
      if (length > max_line_) {
        head_.assign(begin, std::min(length, kHeadBytes));
        return Line{head_, true, length};
      }
      return Line{std::string_view(begin, length), false, length};
    }
    scanned_ = available;
    if (available > max_line_) return skip_rest_of_line();
    if (!fill()) {
      if (available == 0) return std::nullopt;
      // fill() may have moved the bytes.
      const std::string_view last(data_ + start_, available);
      start_ = size_;
      scanned_ = 0;
      return Line{last, false, available};
    }
  }
}

Line LineReader::skip_rest_of_line() {
  const std::size_t available = size_ - start_;
  head_.assign(data_ + start_, std::min(available, kHeadBytes));
  std::size_t length = available;
  // The line is not kept: read on in the buffer's own room until its end, keeping only what
  // the head still lacks.
  size_ = start_ = scanned_ = 0;
  if (capacity_ > kIdleCapacity) reserve(kIdleCapacity);
  const auto keep = [&](std::size_t bytes) {
    if (head_.size() < kHeadBytes) head_.append(data_, std::min(bytes, kHeadBytes - head_.size()));
    length += bytes;
  };
  for (;;) {
    if (!fill()) return Line{head_, true, length};
    const void* found = std::memchr(data_, '\n', size_);
    if (found) {
      const auto taken = static_cast<std::size_t>(static_cast<const char*>(found) - data_);
      keep(taken);
      start_ = taken + 1;
      return Line{head_, true, length};
    }
    keep(size_);
    size_ = 0;
  }
}

bool LineReader::fill() {
  if (eof_) return false;
  if (capacity_ - size_ < kChunk) {
    // Unread bytes first move to the front; the buffer grows only when they fill it.
    if (start_ > 0) {
      if (size_ > start_) std::memmove(data_, data_ + start_, size_ - start_);
      size_ -= start_;
      start_ = 0;
    }
    if (capacity_ - size_ < kChunk) reserve(std::max(capacity_ * 2, size_ + kChunk));
  }
  for (;;) {
    ssize_t got = ::read(fd_, data_ + size_, std::min(capacity_ - size_, kMaxRead));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      eof_ = true;
      return false;
    }
    size_ += static_cast<std::size_t>(got);
    return true;
  }
}

}  // namespace quenlow::host::headless
