// Cuts a byte stream into lines as they arrive: each line ends after its LF (a CR before it
// stays part of the line); what follows the last LF waits for more bytes or for finish().
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace quenlow::process {

class LineSplitter {
 public:
  // A line longer than `max_line_bytes` is handed on in pieces of about that size (cut before
  // a UTF-8 character that would straddle the cut), so one endless line cannot fill the memory.
  static constexpr std::size_t kDefaultMaxLineBytes = 1024 * 1024;

  explicit LineSplitter(std::size_t max_line_bytes = kDefaultMaxLineBytes)
      : max_line_bytes_(max_line_bytes < 4 ? 4 : max_line_bytes) {}

  // Calls `on_line(std::string_view)` for every line completed by `bytes`, in order. The view is
  // valid during the call only.
  template <class OnLine>
  void feed(std::string_view bytes, OnLine&& on_line) {
    while (!bytes.empty()) {
      const void* found = std::memchr(bytes.data(), '\n', bytes.size());
      if (!found) {
        pending_.append(bytes);
        while (pending_.size() > max_line_bytes_) emit_piece(on_line);
        return;
      }
      std::size_t end = static_cast<const char*>(found) - bytes.data() + 1;
      if (pending_.empty()) {
        on_line(bytes.substr(0, end));
      } else {
        pending_.append(bytes.substr(0, end));
        on_line(std::string_view(pending_));
        pending_.clear();
      }
      bytes.remove_prefix(end);
    }
  }

  // Hands on what is left as a last line without LF (nothing when empty).
  template <class OnLine>
  void finish(OnLine&& on_line) {
    if (pending_.empty()) return;
    on_line(std::string_view(pending_));
    pending_.clear();
  }

 private:
  template <class OnLine>
  void emit_piece(OnLine& on_line) {
    std::size_t cut = max_line_bytes_;
    // Back off to the first byte of a UTF-8 character cut in two (at most three bytes back).
    for (std::size_t back = 0; back < 3 && cut > 1; ++back) {
      auto byte = static_cast<unsigned char>(pending_[cut]);
      if ((byte & 0xC0) != 0x80) break;
      --cut;
    }
    if ((static_cast<unsigned char>(pending_[cut]) & 0xC0) == 0x80) cut = max_line_bytes_;
    on_line(std::string_view(pending_).substr(0, cut));
    pending_.erase(0, cut);
  }

  std::size_t max_line_bytes_;
  std::string pending_;
};

}  // namespace quenlow::process
