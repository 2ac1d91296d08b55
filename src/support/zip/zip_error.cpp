#include "support/zip/zip_error.h"

#include <cstring>

namespace quenlow::zip {

std::string os_error_text(int code) {
  char buffer[256];
  // GNU strerror_r returns the message, which may or may not live in `buffer`.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

Error io_error(int code) {
  return Error("i/o error: " + os_error_text(code));
}

Error invalid_archive(const std::string& reason) {
  return Error("invalid Zip archive: " + reason);
}

Error unsupported_archive(const std::string& reason) {
  return Error("unsupported Zip archive: " + reason);
}

Error os_error(int code) {
  return Error(os_error_text(code));
}

}  // namespace quenlow::zip
