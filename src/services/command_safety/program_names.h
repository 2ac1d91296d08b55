// The names of the programs that ask wherever they run: the fixed list of destructive and
// system-changing programs, and the disk tools. Internal to the module.
#pragma once

#include <span>
#include <string_view>

namespace quenlow::services::command_safety {

// The fixed list of destructive and system-changing programs (rm, dd, kill, chmod, …), in lower
// case.
std::span<const std::string_view> listed_programs();

// Tools that write file systems, partition tables or signatures straight onto a disk.
std::span<const std::string_view> disk_tools();

// True for a program of either list or of the mkfs family ("mkfs.ext4"), in any ASCII case.
bool is_dangerous_program(std::string_view name);

}  // namespace quenlow::services::command_safety
