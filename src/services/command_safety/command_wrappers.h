// Programs that run the command their later words name (sudo, env, nice, timeout, xargs, ssh,
// watch, …), and how their options are read to find that command.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/command_safety/shell_lexer.h"

namespace quenlow::services::command_safety {

struct WrapperSpec;

// What a wrapper's words say about the command it runs.
struct WrappedCommand {
  // The first word of the command that runs; the number of words when none is named.
  std::size_t command = 0;
  // False when an option makes the wrapper run nothing (`command -v`, `sudo -l`, `--help`).
  bool runs = true;
  // With no command named, the wrapper starts a shell (`sudo -s`, `su`, `pkexec`).
  bool starts_shell = false;
  // With no command named, the wrapper starts a shell that reads its input (`ssh HOST`).
  bool shell_reads_input = false;
  // The command's words are joined into one shell line (`watch …`, `ssh HOST …`).
  bool joined = false;
  // A command line given as one option value (`env -S 'rm -rf x'`, `su -c 'rm -rf x'`); for
  // `env -S` the words from `command` on are its further arguments.
  std::optional<std::string> split_string;
  bool split_takes_rest = false;
  // The files the wrapper itself writes, named by its options or operands (`time -o FILE`,
  // `strace -o FILE`, `script FILE`).
  std::vector<ShellWord> written_files;
  // The command lines its settings run on this machine (`ssh -o ProxyCommand=…`).
  std::vector<std::string> setting_commands;
};

// The wrapper whose program file name is `name` (any ASCII case), or null.
const WrapperSpec* find_wrapper(std::string_view name);

// True for `time`, after which the shell still reads keywords (`time { rm x; }`).
bool keeps_keywords(const WrapperSpec& spec);

// Reads the options and operands of `spec`'s wrapper in `args`, the words after its own.
WrappedCommand unwrap(const WrapperSpec& spec, std::span<const ShellWord> args);

}  // namespace quenlow::services::command_safety
