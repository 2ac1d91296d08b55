// Starting a program in place of this process, with this process's arguments.
#pragma once

#include <filesystem>

namespace quenlow::host {

// Replaces this process with `program` (this program when empty), started with the same
// arguments; every descriptor above standard error is closed on the way. Returns only when that
// fails.
void exec_program(const std::filesystem::path& program = {});

}  // namespace quenlow::host
