// How a child ended: its exit code, or the signal that killed it.
#pragma once

#include <optional>
#include <string>

namespace quenlow::process {

class ExitStatus {
 public:
  static ExitStatus exited(int code) { return ExitStatus(code, std::nullopt); }
  static ExitStatus killed_by(int signal) { return ExitStatus(0, signal); }
  // From a wait status word as waitpid() reports it.
  static ExitStatus from_wait_status(int status);

  // The code the child passed to exit(); 0 when a signal ended it.
  int exit_code() const { return code_; }
  // The signal that ended the child, if one did.
  std::optional<int> signal() const { return signal_; }
  bool success() const { return !signal_ && code_ == 0; }
  // The shell's convention: the exit code, or 128 + the signal number.
  int code() const { return signal_ ? 128 + *signal_ : code_; }
  // "exit code 3" / "signal 9 (Killed)", for logs.
  std::string describe() const;

  bool operator==(const ExitStatus&) const = default;

 private:
  ExitStatus(int code, std::optional<int> signal) : code_(code), signal_(signal) {}

  int code_;
  std::optional<int> signal_;
};

}  // namespace quenlow::process
