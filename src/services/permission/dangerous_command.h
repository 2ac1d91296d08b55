// The lexical check that decides whether a Bash command line is put to the user first.
#pragma once

#include <string_view>

namespace quenlow::services::permission {

// True when a simple command of `line` runs one of the destructive or system-changing programs
// (rm, del, shutdown, kill, mkfs.*, …). The line is read twice: as written (past environment
// assignments and bare prefix words such as sudo), and as a POSIX shell reads it (quotes and
// escapes removed, continuations joined, keywords, subshells, groups and case labels skipped,
// the options of wrappers such as `sudo -u root` or `timeout 5` read). Both readings look into
// shell scripts (`sh -c`, `cmd /c`, `powershell -Command`, `eval`), `$(…)`, backticks and
// process substitutions, and at what `xargs`, `exec` and `find -exec` run; a shell that reads a
// script from its input and an encoded PowerShell command count as dangerous. A lexical check,
// not a shell: a program named through a variable is not found. Pure; any thread.
bool is_dangerous_command(std::string_view line);

}  // namespace quenlow::services::permission
