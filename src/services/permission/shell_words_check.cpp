// The view of the dangerous-command check that reads a simple command as a POSIX shell passes
// it on: quotes removed, shell keywords skipped, wrappers' options read, and the scripts that
// shells, eval and find -exec run judged in turn.
#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "services/permission/command_check.h"
#include "services/permission/command_wrappers.h"
#include "support/text/case_map.h"

namespace quenlow::services::permission {
namespace {

// Reserved words that only open or close a construct; the next word is in command position.
constexpr std::array<std::string_view, 13> kOpeningKeywords = {
    "!", "{", "}", "if", "then", "else", "elif", "fi", "do", "done", "while", "until", "esac"};
// Reserved words whose own words run nothing (`for x in …`, `case $x in`, `[[ -f x ]]`).
constexpr std::array<std::string_view, 5> kInertKeywords = {"for", "select", "case", "in", "[["};

constexpr std::array<std::string_view, 4> kFindActions = {"-exec", "-execdir", "-ok", "-okdir"};

bool is_exactly_one_of(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// NAME=…, NAME+=… and NAME[…]=… with NAME written without quotes.
bool is_shell_assignment(std::string_view raw) {
  if (raw.empty() || (raw[0] >= '0' && raw[0] <= '9') || !is_name_char(raw[0])) return false;
  std::size_t i = 0;
  while (i < raw.size() && is_name_char(raw[i])) ++i;
  if (i < raw.size() && raw[i] == '[') {
    i = raw.find(']', i);
    if (i == std::string_view::npos) return false;
    ++i;
  }
  if (i < raw.size() && raw[i] == '+') ++i;
  return i < raw.size() && raw[i] == '=';
}

std::string join_values(std::span<const ShellWord> words) {
  std::string out;
  for (const ShellWord& word : words) {
    if (!out.empty()) out += ' ';
    out += word.value;
  }
  return out;
}

// `sh [options] [-c SCRIPT | -s | SCRIPT-FILE]`: the -c script, or true when the shell reads
// its commands from its input (a pipe, a here-document, a here-string or a redirected file).
bool dangerous_shell_invocation(std::span<const ShellWord> args, int depth) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if (arg == "--help" || arg == "--version") return false;
    if (arg == "--rcfile" || arg == "--init-file") {
      ++i;
      continue;
    }
    if (arg == "--command") {
      return i + 1 < args.size() && dangerous_line(args[i + 1].value, depth + 1);
    }
    if (arg == "-" || arg == "--") return i + 1 == args.size();
    if (arg.starts_with("--")) continue;
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '+')) return false;  // a script file
    const std::string_view letters = arg.substr(1);
    if (arg[0] == '-' && letters.find('c') != std::string_view::npos) {
      return i + 1 < args.size() && dangerous_line(args[i + 1].value, depth + 1);
    }
    if (arg[0] == '-' && letters.find('s') != std::string_view::npos) return true;
    if (letters.back() == 'o' || letters.back() == 'O') ++i;  // -o pipefail
  }
  return true;
}

// `cmd /c COMMAND…` and `cmd /k COMMAND…`; without them cmd reads commands from its input.
bool dangerous_cmd_invocation(std::span<const ShellWord> args, int depth) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if (text::equals_ignore_ascii_case(arg, "/c") || text::equals_ignore_ascii_case(arg, "/k")) {
      return dangerous_line(join_values(args.subspan(i + 1)), depth + 1);
    }
    if (arg == "/?") return false;
  }
  return true;
}

enum class PowerShellOption { kEncodedCommand, kCommand, kFile, kHelp, kTakesValue, kFlag };

bool abbreviates(std::string_view option, std::string_view name, std::size_t min_size = 1) {
  return option.size() >= min_size && name.starts_with(option);
}

// What an option of powershell or pwsh names, given in lower case without its "-", "--" or "/".
PowerShellOption powershell_option(std::string_view option) {
  if (option == "ec" || option.starts_with("encoded") || abbreviates(option, "encodedcommand")) {
    return PowerShellOption::kEncodedCommand;
  }
  if (abbreviates(option, "command")) return PowerShellOption::kCommand;
  if (abbreviates(option, "file")) return PowerShellOption::kFile;
  if (option == "?" || abbreviates(option, "help")) return PowerShellOption::kHelp;
  const bool takes_value =
      option == "ep" || option == "wd" || option == "if" || option == "of" ||
      abbreviates(option, "executionpolicy", 2) || abbreviates(option, "windowstyle") ||
      abbreviates(option, "workingdirectory", 2) || abbreviates(option, "inputformat", 2) ||
      abbreviates(option, "outputformat") || abbreviates(option, "version") ||
      abbreviates(option, "configurationname", 3) || abbreviates(option, "psconsolefile", 2) ||
      abbreviates(option, "settingsfile", 2) || abbreviates(option, "custompipename", 2);
  return takes_value ? PowerShellOption::kTakesValue : PowerShellOption::kFlag;
}

// `powershell [options] [-Command …|-EncodedCommand …|-File …|COMMAND…]`: an encoded command
// is never looked into, and a command or file given as "-", or none at all, is read from the
// input.
bool dangerous_powershell_invocation(std::span<const ShellWord> args, int depth) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i].value;
    const bool option =
        arg.size() > 1 && (arg[0] == '-' || (arg[0] == '/' && arg.find('/', 1) == arg.npos));
    if (!option) {
      if (arg == "-") return true;
      return dangerous_line(join_values(args.subspan(i)), depth + 1);  // Windows PowerShell
    }
    arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
    const bool reads_input = i + 1 < args.size() && args[i + 1].value == "-";
    switch (powershell_option(text::to_ascii_lower(arg))) {
      case PowerShellOption::kEncodedCommand:
        return true;
      case PowerShellOption::kCommand:
        return reads_input || dangerous_line(join_values(args.subspan(i + 1)), depth + 1);
      case PowerShellOption::kFile:
        return reads_input;
      case PowerShellOption::kHelp:
        return false;
      case PowerShellOption::kTakesValue:
        ++i;
        break;
      case PowerShellOption::kFlag:
        break;
    }
  }
  return true;
}

// The commands of `find … -exec|-execdir|-ok|-okdir COMMAND… ;` (or "+").
bool dangerous_find_actions(std::span<const ShellWord> args, int depth) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!is_exactly_one_of(kFindActions, args[i].value)) continue;
    std::size_t end = i + 1;
    while (end < args.size() && args[end].value != ";" && args[end].value != "+") ++end;
    if (dangerous_shell_command(args.subspan(i + 1, end - i - 1), depth)) return true;
    i = end;
  }
  return false;
}

// The programs whose arguments hold a command: shells, eval and find.
bool dangerous_arguments(std::string_view name, std::span<const ShellWord> args, int depth) {
  if (is_posix_shell(name)) return dangerous_shell_invocation(args, depth);
  if (text::equals_ignore_ascii_case(name, "cmd")) return dangerous_cmd_invocation(args, depth);
  if (is_powershell(name)) return dangerous_powershell_invocation(args, depth);
  if (text::equals_ignore_ascii_case(name, "eval")) {
    return dangerous_line(join_values(args), depth + 1);
  }
  if (text::equals_ignore_ascii_case(name, "find")) return dangerous_find_actions(args, depth);
  return false;
}

}  // namespace

bool dangerous_shell_command(std::span<const ShellWord> words, int depth) {
  bool keywords = true;
  while (true) {
    std::size_t i = 0;
    while (i < words.size() && is_shell_assignment(words[i].raw)) ++i;
    if (i == words.size()) return false;
    const ShellWord& word = words[i];
    if (keywords && is_exactly_one_of(kOpeningKeywords, word.raw)) {
      words = words.subspan(i + 1);
      continue;
    }
    if (keywords && is_exactly_one_of(kInertKeywords, word.raw)) return false;
    if (keywords && word.raw == "function") {  // function NAME { …
      words = words.subspan(std::min(i + 2, words.size()));
      continue;
    }
    const std::string_view name = program_name(word.value);
    if (is_dangerous_program(name)) return true;
    const auto args = words.subspan(i + 1);
    const WrapperSpec* wrapper = find_wrapper(name);
    if (wrapper == nullptr) return dangerous_arguments(name, args, depth);
    const WrappedCommand wrapped = unwrap(*wrapper, args);
    if (wrapped.split_string) {
      std::string line = *wrapped.split_string;
      for (const ShellWord& arg : args.subspan(wrapped.command)) line += ' ' + arg.raw;
      return dangerous_line(line, depth + 1);
    }
    if (!wrapped.runs) return false;
    if (wrapped.command == args.size()) return wrapped.starts_shell;
    words = args.subspan(wrapped.command);
    keywords = keeps_keywords(*wrapper);
  }
}

}  // namespace quenlow::services::permission
