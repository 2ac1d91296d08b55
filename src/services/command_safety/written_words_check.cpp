// The view of the dangerous-command check that reads each segment's words as written: the
// program word past assignments and bare prefix words, then the scripts of sh, cmd and
// PowerShell and the commands of xargs and exec.
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "services/command_safety/command_check.h"
#include "services/command_safety/command_words.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

constexpr std::array<std::string_view, 6> kPrefixWords = {"env",   "time",    "sudo",
                                                          "nohup", "builtin", "command"};

// Options of xargs that take the next word as their value.
constexpr std::array<std::string_view, 14> kXargsValueOptions = {
    "-a",          "-d",
    "-E",          "-I",
    "-L",          "-n",
    "-P",          "-s",
    "--arg-file",  "--delimiter",
    "--max-args",  "--max-procs",
    "--max-chars", "--process-slot-var"};

bool is_assignment(std::string_view word) {
  const char first = word.front();
  const bool starts_name =
      (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_';
  return starts_name && word.find('=') != std::string_view::npos;
}

bool is_prefix_word(std::string_view word) {
  return word.size() <= 15 && is_one_of_ignoring_case(kPrefixWords, word);
}

// The position of the program word: past assignments and prefix words; words.size() if none.
std::size_t program_index(std::span<const std::string> words) {
  std::size_t i = 0;
  while (i < words.size() && (is_assignment(words[i]) || is_prefix_word(words[i]))) ++i;
  return i;
}

std::vector<std::string> unquoted_words(std::span<const std::string> words) {
  std::vector<std::string> out;
  for (const auto& word : words) out.push_back(unquote(word, QuoteRules::kPosix));
  return out;
}

std::string join_unquoted(std::span<const std::string> words, QuoteRules rules) {
  std::string out;
  for (const auto& word : words) {
    if (!out.empty()) out += ' ';
    out += unquote(word, rules);
  }
  return out;
}

// `sh [options] -c SCRIPT …`: the script after the first option cluster holding "c".
Effects posix_script_effects(std::span<const std::string> args, const CheckContext& context) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-o" || arg == "+o" || arg == "-O" || arg == "+O") {
      ++i;
      continue;
    }
    const bool option_cluster = arg.size() > 1 && arg[0] == '-' && arg[1] != '-';
    const bool script_flag =
        arg == "--command" || (option_cluster && arg.find('c', 1) != std::string::npos);
    if (script_flag) {
      if (i + 1 >= args.size()) return {};
      return line_effects(unquote(args[i + 1], QuoteRules::kPosix), context);
    }
    if (arg.empty() || (arg[0] != '-' && arg[0] != '+')) return {};  // a script file
  }
  return {};
}

// `cmd /c COMMAND…` and `cmd /k COMMAND…`.
Effects cmd_script_effects(std::span<const std::string> args, const CheckContext& context) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (text::equals_ignore_ascii_case(args[i], "/c") ||
        text::equals_ignore_ascii_case(args[i], "/k")) {
      return line_effects(join_unquoted(args.subspan(i + 1), QuoteRules::kCmd), context);
    }
  }
  return {};
}

// `powershell -Command COMMAND…` (also "-c" and the other abbreviations of -Command).
Effects powershell_script_effects(std::span<const std::string> args, const CheckContext& context) {
  constexpr std::string_view kCommand = "command";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) continue;
    const std::string option = text::to_ascii_lower(arg.substr(1));
    if (option.size() <= kCommand.size() && kCommand.starts_with(option)) {
      return line_effects(join_unquoted(args.subspan(i + 1), QuoteRules::kPowerShell), context);
    }
  }
  return {};
}

// The command that `xargs [options]` runs.
Effects xargs_command_effects(std::span<const std::string> args, const CheckContext& context) {
  std::size_t i = 0;
  while (i < args.size() && args[i].size() > 1 && args[i][0] == '-') {
    const bool takes_value = std::find(kXargsValueOptions.begin(), kXargsValueOptions.end(),
                                       args[i]) != kXargsValueOptions.end();
    i += takes_value ? 2 : 1;
  }
  if (i >= args.size()) return {};
  return written_word_effects(args.subspan(i), context);
}

// The command that `exec [-cl] [-a name]` runs.
Effects exec_command_effects(std::span<const std::string> args, const CheckContext& context) {
  std::size_t i = 0;
  while (i < args.size() && args[i].size() > 1 && args[i][0] == '-') {
    i += args[i] == "-a" ? 2 : 1;
  }
  if (i >= args.size()) return {};
  return written_word_effects(args.subspan(i), context);
}

std::string join(std::span<const std::string> words) {
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

// What the listed program `name` does, the arguments of chmod, chown and passwd read as the
// shell passes them on to tell what they change.
Effects written_program_effects(std::string_view name, std::span<const std::string> args,
                                std::string words, const CheckContext& context) {
  if (text::equals_ignore_ascii_case(name, "chmod") ||
      text::equals_ignore_ascii_case(name, "chown") ||
      text::equals_ignore_ascii_case(name, "passwd")) {
    const ShellScan scan = scan_shell_line(join(args));
    if (!scan.commands.empty()) {
      return listed_program_effects(name, scan.commands.front().words, std::move(words), context);
    }
  }
  return listed_program_effects(name, {}, std::move(words), context);
}

}  // namespace

Effects written_word_effects(std::span<const std::string> words, const CheckContext& context) {
  const std::size_t index = program_index(words);
  if (index == words.size()) return {};
  const std::string_view name = program_name(words[index]);
  const auto args = words.subspan(index + 1);
  if (is_dangerous_program(name)) {
    if (only_prints_information(name, unquoted_words(args))) return {};
    return written_program_effects(name, args, join(words.subspan(index)), context);
  }
  const CheckContext nested = context.nested();
  if (is_posix_shell(name)) return posix_script_effects(args, nested);
  if (text::equals_ignore_ascii_case(name, "cmd")) return cmd_script_effects(args, nested);
  if (is_powershell(name)) return powershell_script_effects(args, nested);
  if (text::equals_ignore_ascii_case(name, "xargs")) return xargs_command_effects(args, nested);
  if (text::equals_ignore_ascii_case(name, "exec")) return exec_command_effects(args, nested);
  return {};
}

}  // namespace quenlow::services::command_safety
