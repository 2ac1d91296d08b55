#include "support/file/error_text.h"

#include <system_error>

namespace quenlow::file {

std::string system_error_text(int error) {
  return std::system_category().message(error);
}

std::string os_error_text(int error) {
  return system_error_text(error) + " (os error " + std::to_string(error) + ")";
}

}  // namespace quenlow::file
