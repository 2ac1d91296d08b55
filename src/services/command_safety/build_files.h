// The command lines build and test files hold, read from their text: a makefile's recipes, a
// ninja file's build commands, a package manifest's scripts, tox's commands and the programs a
// meson file runs. Pure functions on the text; internal to the module.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenlow::services::command_safety {

// The shell lines of a makefile: its recipes (without their "@", "-" and "+" marks), the recipe
// after a rule's ";" and the scripts of the $(shell …) calls on its other lines.
std::string makefile_shell_lines(std::string_view text);

// The command of each build statement of a ninja file, with the variables its statement, rule
// and file set put in (`$in`, `$out` and the like); a variable nobody set is left for the shell.
std::vector<std::string> ninja_command_lines(std::string_view text);

// The scripts of a package manifest (package.json) named `names`, in order; none when the text
// is no JSON object.
std::optional<std::vector<std::string>> package_scripts(std::string_view text,
                                                        std::span<const std::string> names);

// The commands of tox's environments (`commands`, `commands_pre`, `commands_post`), one a line,
// with tox's own substitutions put in.
std::vector<std::string> tox_command_lines(std::string_view text);

// The programs a meson build file runs (`run_command(…)` and the `command:` lists of its targets)
// as command lines; an argument that is no string literal stands as an expansion.
std::vector<std::string> meson_command_lines(std::string_view text);

}  // namespace quenlow::services::command_safety
