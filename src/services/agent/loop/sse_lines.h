// Line framing of a server-sent event stream. Bytes wait in the buffer until their line is
// complete, and only whole lines are decoded, so a character whose bytes arrive in two chunks
// comes out intact. Pure; one thread at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quenlow::services::agent {

class SseLineBuffer {
 public:
  // Adds received bytes.
  void append(std::string_view bytes);

  // The next complete line without its "\n" and trailing "\r"s, as UTF-8 (invalid sequences
  // replaced by U+FFFD); none until a "\n" arrives. The view lives until the next call.
  std::optional<std::string_view> next_line();

  // Once the body has ended: the unterminated rest as a last line, none when nothing is left.
  std::optional<std::string_view> take_rest();

  // Bytes held now (the incomplete line and lines not yet taken).
  std::size_t buffered() const { return buffer_.size() - start_; }

  // Drops the lines taken so far (views of them end) and gives a large buffer's memory back
  // once it is mostly empty, so one long line does not keep its size for the whole stream.
  void release_taken();

 private:
  std::string_view finish_line(std::size_t begin, std::size_t end);

  std::string buffer_;
  std::size_t start_ = 0;  // first byte not yet taken
  std::size_t scan_ = 0;   // where the search for the next "\n" resumes
  std::string decoded_;    // a line that needed replacement characters
};

// The payload of a "data: " line (exactly one blank after the colon); none for other lines.
std::optional<std::string_view> sse_data_payload(std::string_view line);

}  // namespace quenlow::services::agent
