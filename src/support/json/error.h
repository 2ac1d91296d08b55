// The one error type of the JSON layer.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quenlow::json {

// A failed read. `what()` is the full text, with " at line L column C" when the
// failure has a place in a text; line 0 means it has none (read from a value).
class Error : public std::runtime_error {
 public:
  Error(const std::string& message, std::uint64_t line, std::uint64_t column)
      : std::runtime_error(line == 0 ? message
                                     : message + " at line " + std::to_string(line) + " column " +
                                           std::to_string(column)),
        message_(message),
        line_(line),
        column_(column) {}

  // The text without its place.
  const std::string& message() const { return message_; }
  std::uint64_t line() const { return line_; }
  std::uint64_t column() const { return column_; }

 private:
  std::string message_;
  std::uint64_t line_;
  std::uint64_t column_;
};

}  // namespace quenlow::json
