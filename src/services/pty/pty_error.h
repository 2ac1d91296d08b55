// The one error type of the terminal sessions; what() is the text the caller answers.
#pragma once

#include <stdexcept>

namespace quenlow::services::pty {

class PtyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Texts the sessions answer.
inline constexpr const char* kNoSession = "终端会话不存在或已退出";
inline constexpr const char* kPoisoned = "poisoned lock: another task failed inside";

}  // namespace quenlow::services::pty
