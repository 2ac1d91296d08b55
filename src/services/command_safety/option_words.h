// How the words of the file programs are read: their operands, the values of their options and
// their flags. Internal to the module.
#pragma once

#include <optional>
#include <span>
#include <string>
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

// The values of the blank-separated `options` ("-o --output -outputdir") in every spelling: the
// next word, attached, after "=", and for single-dash long options the next word; "2" stands for
// the second operand, counted past the values of the short options `value_letters`.
std::vector<ShellWord> named_option_values(std::string_view options,
                                           std::span<const ShellWord> args,
                                           std::string_view value_letters = {});

// True when `-letter` stands in a cluster of short options, or `--name` (also `--name=…`) is
// given.
bool has_option(std::span<const ShellWord> args, char letter, std::string_view name);

// How a program spells its options, as getopt and getopt_long read them.
struct OptionSyntax {
  std::string_view value_letters = {};  // short options that take a value: -C DIR, -CDIR, -xC DIR
  std::span<const std::string_view> value_names = {};  // long ones ("--directory"): =DIR or DIR
  bool abbreviations = false;  // a long name may be cut to a prefix (--dir for --directory)
  std::span<const std::string_view> flag_names = {};  // long ones without a value, for prefixes
  bool options_anywhere = true;  // options may follow operands (else the first operand ends them)
  bool equals_after_letter = false;  // `-C=DIR` gives DIR (Go's flags), not "=DIR"
};

// One option as the program reads it: its name ("-C", or the full "--directory" when it was
// abbreviated) and its value, when it takes one.
struct OptionWord {
  std::string name;
  std::optional<ShellWord> value;
};

// The options and operands of `args` (after "--" every word is an operand).
struct ReadArguments {
  std::vector<OptionWord> options;
  std::vector<const ShellWord*> operands;

  // The values given to `-letter` or `--name` (with its dashes) in any spelling, in order.
  std::vector<ShellWord> values(char letter, std::string_view name = {}) const;
  // True when `-letter` (also inside a cluster such as -xvf) or `--name` is given.
  bool has(char letter, std::string_view name = {}) const;
};

ReadArguments read_arguments(std::span<const ShellWord> args, const OptionSyntax& syntax);

}  // namespace quenlow::services::command_safety
