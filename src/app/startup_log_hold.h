// Holds back what is written to standard error while the program starts, so that a fatal
// start-up message is the first thing a reader of standard error sees; the held lines follow it
// (or are written unchanged once start-up has succeeded).
#pragma once

#include <string_view>

namespace quenlow::app {

class StartupLogHold {
 public:
  // Holds nothing when `active` is false.
  explicit StartupLogHold(bool active);
  StartupLogHold(const StartupLogHold&) = delete;
  StartupLogHold& operator=(const StartupLogHold&) = delete;
  // release().
  ~StartupLogHold();

  // Start-up succeeded: writes what was held and stops holding. Idempotent.
  void release();
  // Start-up failed: writes `message` and a line feed, then what was held. Idempotent.
  void fail(std::string_view message);

 private:
  void restore_and_write(std::string_view first);

  int saved_fd_ = -1;  // the real standard error while holding
  int held_fd_ = -1;   // the temporary file standard error points at meanwhile
};

}  // namespace quenlow::app
