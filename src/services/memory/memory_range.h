// Reading a range of lines of one memory file, numbered, as a search hit is shown with its
// surroundings.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quenlow::services::memory {

// The error of read_memory_range; its text is the answer.
class MemoryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Lines `start` (none: 1; 0 reads as 1) to `end` (none, or past the last line: the last) of the
// memory file at `file`, each as its number right-aligned in six places, "→", the line as it
// stands and "\n"; "[Line range is beyond file length]" when `start` is past the last line; ""
// when `end` is below `start`. The path is made absolute and resolved first and must name a
// memory file (is_memory_file), else "Not a memory file: {file}" and nothing is read. Throws
// MemoryError "Failed to read file: {system text}" when it cannot be resolved or read.
std::string read_memory_range(std::string_view file, std::optional<std::uint32_t> start,
                              std::optional<std::uint32_t> end);

}  // namespace quenlow::services::memory
