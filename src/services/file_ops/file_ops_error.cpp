#include "services/file_ops/file_ops_error.h"

namespace quenlow::services::file_ops {

FileOpsError step_failed(std::string_view step, std::string_view description) {
  std::string text(step);
  text += ": ";
  text += description;
  return FileOpsError(text);
}

}  // namespace quenlow::services::file_ops
