// The pieces that the two views of the dangerous-command check share. Internal to the module.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "services/permission/shell_lexer.h"

namespace quenlow::services::permission {

// True when `line`, a script nested `depth` levels inside the checked line, runs a dangerous
// program in either view; deeper than the limit always counts as dangerous.
bool dangerous_line(std::string_view line, int depth);

// The file name of a program word without its trailing ".exe" and ".cmd" endings.
std::string_view program_name(std::string_view word);

// True for the destructive or system-changing programs (any ASCII case), "mkfs.*" included.
bool is_dangerous_program(std::string_view name);

// Shells whose scripts are judged like command lines of their own.
bool is_posix_shell(std::string_view name);
bool is_powershell(std::string_view name);

// The view kept from the first classifier: `words` of one segment exactly as written, program
// word found past assignments and the bare prefix words.
bool dangerous_written_words(std::span<const std::string> words, int depth);

// The view of a POSIX shell: `words` of one simple command without their quotes, past shell
// keywords, assignments and the options of wrappers.
bool dangerous_shell_command(std::span<const ShellWord> words, int depth);

}  // namespace quenlow::services::permission
