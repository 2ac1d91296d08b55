// The names many rows share: the programs that ask wherever they run (the fixed list of
// destructive and system-changing programs, and the disk tools), the shells, the programs that
// run a command as the machine's owner, and the help and version options every program takes.
// Internal to the module.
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

// Shells whose scripts are judged like command lines of their own (any ASCII case).
bool is_posix_shell(std::string_view name);
bool is_powershell(std::string_view name);

// Programs that run the command after them as the machine's owner: sudo, doas, pkexec, run0.
bool runs_as_owner(std::string_view name);

// `--help` and `--version`: every program takes them to print and do nothing else.
bool is_help_or_version(std::string_view word);

}  // namespace quenlow::services::command_safety
