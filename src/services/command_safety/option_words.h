// How the words of the file programs are read: their operands, the values of their options and
// their flags. Internal to the module.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "services/command_safety/shell_lexer.h"

namespace quenlow::services::command_safety {

// The words of `args` that are no options (after "--" every word is one); `value_letters` are
// the short options whose value is the next word, `value_names` the long ones (`--size 0`).
std::vector<const ShellWord*> operands(std::span<const ShellWord> args,
                                       std::string_view value_letters,
                                       std::span<const std::string_view> value_names = {});

// The value of option `-letter` / `--name` given as the next word.
std::vector<const ShellWord*> option_values(std::span<const ShellWord> args, char letter,
                                            std::string_view name);

// `--name=VALUE` or `-xVALUE` values, as words of their own.
std::vector<ShellWord> attached_values(std::span<const ShellWord> args, char letter,
                                       std::string_view name);

// True when `-letter` stands in a cluster of short options, or `--name` (also `--name=…`) is
// given.
bool has_option(std::span<const ShellWord> args, char letter, std::string_view name);

}  // namespace quenlow::services::command_safety
