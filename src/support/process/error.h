// The one error type of the child-process layer.
#pragma once

#include <stdexcept>
#include <string>

namespace quenlow::process {

// A child could not be started, waited for or talked to. what() is the operating system's own
// text ("No such file or directory"), without any prefix, so callers can put it in their own
// frame ("Failed to spawn command: {}").
class Error : public std::runtime_error {
 public:
  Error(const std::string& message, int error_number)
      : std::runtime_error(message), error_number_(error_number) {}

  // The errno value behind the failure; 0 when there is none.
  int error_number() const noexcept { return error_number_; }

 private:
  int error_number_;
};

// An Error for errno value `error_number`, with the system's message for it.
Error os_error(int error_number);

}  // namespace quenlow::process
