// The texts of operating-system failures, in the two forms the program answers them.
#pragma once

#include <string>

namespace quenlow::file {

// The system's description of an errno value: "No such file or directory"; "not a regular file"
// for kNotRegularFile. Any thread.
std::string system_error_text(int error);

// The description followed by the number: "No such file or directory (os error 2)"; no number
// for kNotRegularFile. Any thread.
std::string os_error_text(int error);

}  // namespace quenlow::file
