// Writing every byte to a descriptor.
#pragma once

#include <string_view>

namespace quenlow::file {

// Writes all of `bytes` to `fd`, again after an interrupted or partial write; 0, or the errno
// of the write that failed (what came before it stays written). Blocking; any thread.
int write_all(int fd, std::string_view bytes);

}  // namespace quenlow::file
