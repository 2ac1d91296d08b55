// The pieces that the views and program checks of the dangerous-command check share. Internal to
// the module.
#pragma once

#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "services/permission/dangerous_command.h"
#include "services/permission/shell_lexer.h"

namespace quenlow::services::permission {

// What the checks of one line share: where it runs, how deeply it is nested, and where its
// relative paths start as its commands change folder.
struct CheckContext {
  const CommandPlace& place;
  int depth = 0;
  // Relative to the working folder unless absolute; none once a `cd` went somewhere unknown.
  std::optional<std::filesystem::path> folder;

  // The context of a script nested in this line (`sh -c …`, `$(…)`).
  CheckContext nested() const { return {place, depth + 1, folder}; }
};

// The context a line of `place` starts in.
CheckContext start_context(const CommandPlace& place);

// True when `line`, a script nested in the checked line, is dangerous in either view; deeper
// than the limit always counts as dangerous.
bool dangerous_line(std::string_view line, const CheckContext& context);

// True when `name` is exactly one of `names`.
inline bool is_exactly_one_of(std::span<const std::string_view> names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

// True when `name` is one of `names` in any ASCII case.
bool is_one_of_ignoring_case(std::span<const std::string_view> names, std::string_view name);

// The file name of a program word without its trailing ".exe" and ".cmd" endings.
std::string_view program_name(std::string_view word);

// True for the destructive or system-changing programs (any ASCII case), "mkfs.*" included.
bool is_dangerous_program(std::string_view name);

// Shells whose scripts are judged like command lines of their own.
bool is_posix_shell(std::string_view name);
bool is_powershell(std::string_view name);

// The view kept from the first classifier: `words` of one segment exactly as written, program
// word found past assignments and the bare prefix words.
bool dangerous_written_words(std::span<const std::string> words, const CheckContext& context);

// The view of a POSIX shell: one simple command without its quotes, past shell keywords,
// assignments and the options of wrappers; a `cd` moves `context`'s folder.
bool dangerous_shell_command(const ShellCommand& command, CheckContext& context);
// The same for `words`, a command that `command` runs (`find -exec …`, a wrapper's command).
bool dangerous_command_words(const ShellCommand& command, std::span<const ShellWord> words,
                             CheckContext& context);

// The words' values joined by blanks: the line a shell or a wrapper is given.
std::string join_values(std::span<const ShellWord> words);

// True for a script operand that is the shell's own input or a process substitution
// (`<(…)`, /dev/stdin, /dev/fd/N): a script fed to the program rather than a file.
bool is_fed_script(const ShellWord& word);

// One program with its arguments, as the program checks get it.
struct ProgramCall {
  std::string_view name;            // the program word's file name
  std::span<const ShellWord> args;  // the words after it
  const ShellCommand& command;      // its redirections and input
  CheckContext& context;
};

// The checks of programs whose arguments decide: each answers none for a program that is not
// its own, else whether the call is dangerous.
std::optional<bool> shell_program_verdict(const ProgramCall& call);  // sh, cmd, pwsh, eval, source
std::optional<bool> interpreter_verdict(const ProgramCall& call);    // python, perl, awk, vim, …
std::optional<bool> git_verdict(const ProgramCall& call);            // destructive git
std::optional<bool> file_write_verdict(const ProgramCall& call);  // truncate, cp, mv, ln, tee, …
std::optional<bool> destructive_option_verdict(
    const ProgramCall& call);  // find, fd, rsync, crontab

// True when a redirection of `command` truncates or replaces a file outside the working folder.
bool redirects_outside(const ShellCommand& command, const CheckContext& context);

// A file operand's place, as the file checks judge it.
enum class FileUse {
  kWritten,   // its content is overwritten: /dev/null and the other sinks are harmless
  kReplaced,  // the entry itself is replaced or moved away: every path outside counts
};
// True when `word` (a path as the shell passes it on) may lie outside the working folder: an
// absolute path elsewhere (the temporary folders and, when written, the sinks apart), "~", a
// path leaving the folder with "..", an expansion, or any relative path once a `cd` went
// somewhere unknown.
bool outside_working_folder(const ShellWord& word, FileUse use, const CheckContext& context);

// Moves `context`'s folder as `cd`, `pushd` or `popd` with `args` does.
void change_folder(std::string_view name, std::span<const ShellWord> args, CheckContext& context);

// True when the function definitions of `scan` call themselves (`:(){ :|:& };:`).
bool defines_recursive_function(const ShellScan& scan);

}  // namespace quenlow::services::permission
