// The size of a file, or the total size of the files below a folder.
#pragma once

#include <cstdint>
#include <string>

namespace quenlow::services::file_ops {

// A file's length (links followed), or dir_size_recursive for a folder. Throws FileOpsError
// "获取元数据失败: {}" when `path` cannot be looked at, and "获取元数据失败: not a regular file"
// for what has no length of its own (a FIFO, a socket, a device, a file of /proc or /sys).
// Blocking; any thread.
std::uint64_t get_file_size(const std::string& path);

// The lengths of every plain file below `folder` (links followed into linked folders and onto
// linked files, whose own length as listed counts). Failures below the top only lessen the
// total. A linked folder that leads back to a folder on the way down is not entered again, so
// a loop of links ends; the walk keeps its own stack, never the call stack. Never throws.
std::uint64_t dir_size_recursive(const std::string& folder);

}  // namespace quenlow::services::file_ops
