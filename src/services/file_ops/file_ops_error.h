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

}  // namespace quenlow::services::file_ops
