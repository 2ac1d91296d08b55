/*
 * Splits a growing byte buffer into lines. Taking a line only moves start_ past it; the bytes are
 * erased later by release_taken, which append runs first, so a view must be used before either
 * call. scan_ is never below start_.
 */
#include "services/agent/loop/sse_lines.h"

#include "support/text/utf8.h"

namespace quenlow::services::agent {

namespace {

// Capacity kept however empty the buffer gets; above it, a mostly empty buffer shrinks.
constexpr std::size_t kKeptCapacity = 1 << 20;

}  // namespace

void SseLineBuffer::append(std::string_view bytes) {
  release_taken();
  buffer_.append(bytes);
}

void SseLineBuffer::release_taken() {
  if (start_ > 0) {
    buffer_.erase(0, start_);
    // Keeps the search position on the same byte: start_ 10 and scan_ 14 become 0 and 4.
    scan_ -= start_;
    start_ = 0;
  }
  // A 4 MiB buffer, for example, shrinks once it holds less than 1 MiB.
  if (buffer_.capacity() > kKeptCapacity && buffer_.size() < buffer_.capacity() / 4) {
    buffer_.shrink_to_fit();
  }
  if (decoded_.capacity() > kKeptCapacity) std::string().swap(decoded_);
}

std::optional<std::string_view> SseLineBuffer::next_line() {
  const std::size_t newline = buffer_.find('\n', scan_);
  if (newline == std::string::npos) {
    // The bytes up to here hold no newline, so a long line arriving in many chunks is not searched
    // from its beginning each time.
    scan_ = buffer_.size();
    return std::nullopt;
  }
  const std::size_t begin = start_;
  start_ = newline + 1;
  scan_ = start_;
  return finish_line(begin, newline);
}

std::optional<std::string_view> SseLineBuffer::take_rest() {
  if (start_ >= buffer_.size()) return std::nullopt;
  const std::size_t begin = start_;
  start_ = buffer_.size();
  scan_ = start_;
  return finish_line(begin, buffer_.size());
}

// The view points into buffer_ for valid UTF-8 and into decoded_ otherwise, where the next invalid
// line overwrites it.
std::string_view SseLineBuffer::finish_line(std::size_t begin, std::size_t end) {
  while (end > begin && buffer_[end - 1] == '\r') --end;
  std::string_view line(buffer_.data() + begin, end - begin);
  if (text::is_valid_utf8(line)) return line;
  decoded_ = text::to_utf8_lossy(line);
  return decoded_;
}

std::optional<std::string_view> sse_data_payload(std::string_view line) {
  constexpr std::string_view kPrefix = "data: ";
  if (line.size() < kPrefix.size() || line.substr(0, kPrefix.size()) != kPrefix) {
    return std::nullopt;
  }
  return line.substr(kPrefix.size());
}

}  // namespace quenlow::services::agent
