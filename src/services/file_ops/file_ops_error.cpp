/*
 * Builds the text of file operation failures; refuse_nul reports a NUL in the path as ENOENT,
 * joined to the step by step_failed unless the step is empty.
 */
#include "services/file_ops/file_ops_error.h"

#include <cerrno>

#include "support/file/error_text.h"

namespace quenlow::services::file_ops {

FileOpsError step_failed(std::string_view step, std::string_view description) {
  std::string text(step);
  text += ": ";
  text += description;
  return FileOpsError(text);
}

void refuse_nul(std::string_view path, std::string_view step) {
  if (path.find('\0') == std::string_view::npos) return;
  const std::string missing = file::os_error_text(ENOENT);
  if (step.empty()) throw FileOpsError(missing);
  throw step_failed(step, missing);
}

}  // namespace quenlow::services::file_ops
