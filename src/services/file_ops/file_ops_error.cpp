#include "services/file_ops/file_ops_error.h"

#include <system_error>

namespace quenlow::services::file_ops {

std::string os_error_text(int error_number) {
  return std::system_category().message(error_number) + " (os error " +
         std::to_string(error_number) + ")";
}

FileOpsError step_failed(std::string_view step, std::string_view description) {
  std::string text(step);
  text += ": ";
  text += description;
  return FileOpsError(text);
}

}  // namespace quenlow::services::file_ops
