// The lexical check that decides whether a Bash command line is put to the user first.
#pragma once

#include <string_view>

namespace quenlow::services::permission {

// True when a simple command of `line` runs one of the destructive or system-changing programs
// (rm, del, shutdown, kill, …), looking past environment assignments and prefix words (sudo,
// env, …), into the script of `sh -c` / `cmd /c` / `powershell -Command`, into `$(…)` and
// backticks outside single quotes, and at the command that `xargs` or `exec` runs. Not a shell
// parser: quotes and backslashes only keep separators from splitting. Pure; any thread.
bool is_dangerous_command(std::string_view line);

}  // namespace quenlow::services::permission
