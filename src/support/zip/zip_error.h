// The one error type of the ZIP layer: its text is what callers answer, unchanged.
#pragma once

#include <stdexcept>
#include <string>

namespace quenlow::zip {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& text) : std::runtime_error(text) {}
};

// The reader's and writer's failures by kind: "i/o error: {os text}", "invalid Zip archive:
// {reason}", "unsupported Zip archive: {reason}".
Error io_error(int code);
Error invalid_archive(const std::string& reason);
Error unsupported_archive(const std::string& reason);

// A bare operating-system failure ("{os text}"), as the folder operations answer them.
Error os_error(int code);

}  // namespace quenlow::zip
