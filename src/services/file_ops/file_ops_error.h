// The one error type of the file operations; what() is the text the caller answers, such as
// "读取失败: No such file or directory (os error 2)".
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quenlow::services::file_ops {

class FileOpsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "{step}: {description}", the form of every failure here.
FileOpsError step_failed(std::string_view step, std::string_view description);

// A path holding a NUL byte names no file: the system would read it only up to the NUL and
// reach another one. Throws the answer a missing path gets — step_failed(step, "No such file or
// directory (os error 2)"), the description alone without a step — as the Read tool refuses
// such a path.
void refuse_nul(std::string_view path, std::string_view step = {});

}  // namespace quenlow::services::file_ops
