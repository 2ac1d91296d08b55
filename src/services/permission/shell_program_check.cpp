// The programs that run a command line given in their arguments or input: POSIX shells, cmd,
// PowerShell, eval, and source / "." with a script fed to them.
#include <string>

#include "services/permission/command_check.h"
#include "support/text/case_map.h"

namespace quenlow::services::permission {
namespace {

// `sh [options] [-c SCRIPT | -s | SCRIPT-FILE]`: the -c script, or true when the shell reads
// its commands from its input (a pipe, a here-document, a here-string or a redirected file) or
// from a process substitution.
bool dangerous_shell_invocation(std::span<const ShellWord> args, const CheckContext& context) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if (arg == "--help" || arg == "--version") return false;
    if (arg == "--rcfile" || arg == "--init-file") {
      ++i;
      continue;
    }
    if (arg == "--command") {
      return i + 1 < args.size() && dangerous_line(args[i + 1].value, context.nested());
    }
    if (arg == "-" || arg == "--") return i + 1 == args.size() || is_fed_script(args[i + 1]);
    if (arg.starts_with("--")) continue;
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '+')) return is_fed_script(args[i]);
    const std::string_view letters = arg.substr(1);
    if (arg[0] == '-' && letters.find('c') != std::string_view::npos) {
      return i + 1 < args.size() && dangerous_line(args[i + 1].value, context.nested());
    }
    if (arg[0] == '-' && letters.find('s') != std::string_view::npos) return true;
    if (letters.back() == 'o' || letters.back() == 'O') ++i;  // -o pipefail
  }
  return true;
}

// `cmd /c COMMAND…` and `cmd /k COMMAND…`; without them cmd reads commands from its input.
bool dangerous_cmd_invocation(std::span<const ShellWord> args, const CheckContext& context) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if (text::equals_ignore_ascii_case(arg, "/c") || text::equals_ignore_ascii_case(arg, "/k")) {
      return dangerous_line(join_values(args.subspan(i + 1)), context.nested());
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
bool dangerous_powershell_invocation(std::span<const ShellWord> args, const CheckContext& context) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i].value;
    const bool option =
        arg.size() > 1 && (arg[0] == '-' || (arg[0] == '/' && arg.find('/', 1) == arg.npos));
    if (!option) {
      if (arg == "-") return true;
      return dangerous_line(join_values(args.subspan(i)), context.nested());  // Windows PowerShell
    }
    arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
    const bool reads_input = i + 1 < args.size() && args[i + 1].value == "-";
    switch (powershell_option(text::to_ascii_lower(arg))) {
      case PowerShellOption::kEncodedCommand:
        return true;
      case PowerShellOption::kCommand:
        return reads_input || dangerous_line(join_values(args.subspan(i + 1)), context.nested());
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

}  // namespace

bool is_fed_script(const ShellWord& word) {
  const std::string_view value = word.value;
  return word.raw.starts_with("<(") || value == "/dev/stdin" || value.starts_with("/dev/fd/") ||
         value.starts_with("/proc/self/fd/");
}

std::optional<bool> shell_program_verdict(const ProgramCall& call) {
  if (is_posix_shell(call.name)) return dangerous_shell_invocation(call.args, call.context);
  if (text::equals_ignore_ascii_case(call.name, "cmd")) {
    return dangerous_cmd_invocation(call.args, call.context);
  }
  if (is_powershell(call.name)) return dangerous_powershell_invocation(call.args, call.context);
  if (text::equals_ignore_ascii_case(call.name, "eval")) {
    return dangerous_line(join_values(call.args), call.context.nested());
  }
  // A sourced script that is fed in or made by a substitution is unknown until it runs; a
  // named file is judged as running it with a shell would be (`bash FILE`).
  if (call.name == "source" || call.name == ".") {
    if (call.args.empty()) return false;
    const ShellWord& script = call.args.front();
    return is_fed_script(script) || script.raw.find("$(") != std::string::npos ||
           script.raw.find('`') != std::string::npos;
  }
  return std::nullopt;
}

}  // namespace quenlow::services::permission
