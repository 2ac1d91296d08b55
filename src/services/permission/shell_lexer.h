// A command line read the way a POSIX shell reads it, far enough to find the simple commands
// and their words: the second view of the dangerous-command check.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quenlow::services::permission {

// One word of a simple command, as written and as the shell passes it on after removing quotes
// and escapes. Expansions ($x, ${x}, $(…), `…`) stay in `value` as written.
struct ShellWord {
  std::string raw;
  std::string value;
};

// The words of one simple command, its redirections and their targets left out.
using ShellCommand = std::vector<ShellWord>;

struct ShellScan {
  std::vector<ShellCommand> commands;
  // The scripts of "$(…)", "`…`", "<(…)" and ">(…)" outside single quotes, also those inside
  // here-documents whose delimiter is unquoted; outermost only.
  std::vector<std::string> substitutions;
};

// Cuts `line` into simple commands at newlines and the control operators ";", "&", "&&", "|",
// "||", "|&", ";;", ";&", ";;&", "(" and ")". Backslash-newline continuations are joined, "#"
// comments and here-document bodies skipped, "N>" / "{fd}<" style redirections and their
// targets dropped. Words before a ")" that closes no "(" are a case pattern and no command.
// Never fails: an unclosed quote or substitution runs to the end of the line. Pure; any thread.
ShellScan scan_shell_line(std::string_view line);

}  // namespace quenlow::services::permission
