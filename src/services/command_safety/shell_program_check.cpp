// The programs that run a command line given in their arguments or input: POSIX shells, cmd,
// PowerShell, eval, source / "." with a script fed to them. A script file the line wrote is
// judged by what it holds.
#include <string>
#include <vector>

#include "services/command_safety/command_check.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

// A script file given to a shell: fed scripts are unknown; one the line wrote is judged by what
// it holds; one from outside is not known; any other runs as the file it is.
Effects shell_script_file_effects(const ShellWord& file, const CheckContext& context,
                                  ScriptRun run = ScriptRun::kStarted) {
  if (is_fed_script(file)) {
    return {effect(EffectKind::kRunsUnseen, EffectClass::kUnknownCode, file.raw)};
  }
  const auto judge = [&](std::string_view text) { return line_effects(text, context.nested()); };
  if (std::optional<Effects> run_written = written_script_effects(file, judge, context)) {
    return std::move(*run_written);
  }
  if (std::optional<Effect> runs = script_run_effect(file, run, context)) return {*runs};
  return {};
}

// `sh SCRIPT ARGS…`: the script as above, and what it is given outside the working folder.
Effects script_call_effects(std::string_view name, std::span<const ShellWord> script_and_args,
                            const CheckContext& context) {
  Effects effects = shell_script_file_effects(script_and_args.front(), context);
  append(effects, named_paths(EffectKind::kUnknown, name, script_and_args.subspan(1), context));
  return effects;
}

Effects reads_its_input(std::string_view name, std::span<const ShellWord> args) {
  const std::string rest = join_raw(args);
  return {effect(EffectKind::kRunsUnseen, EffectClass::kUnknownCode,
                 rest.empty() ? std::string(name) : std::string(name) + " " + rest)};
}

// `sh [options] [-c SCRIPT | -s | SCRIPT-FILE]`: the -c script, or true when the shell reads
// its commands from its input (a pipe, a here-document, a here-string or a redirected file) or
// from a process substitution.
Effects shell_invocation_effects(std::string_view name, std::span<const ShellWord> args,
                                 const CheckContext& context) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if (is_help_or_version(arg)) return {};
    if (arg == "--rcfile" || arg == "--init-file") {
      ++i;
      continue;
    }
    if (arg == "--command") {
      if (i + 1 >= args.size()) return {};
      return line_effects(args[i + 1].value, context.nested());
    }
    if (arg == "-" || arg == "--") {
      if (i + 1 == args.size()) return reads_its_input(name, args);
      return script_call_effects(name, args.subspan(i + 1), context);
    }
    if (arg.starts_with("--")) continue;
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '+')) {
      return script_call_effects(name, args.subspan(i), context);
    }
    const std::string_view letters = arg.substr(1);
    if (arg[0] == '-' && letters.find('c') != std::string_view::npos) {
      if (i + 1 >= args.size()) return {};
      return line_effects(args[i + 1].value, context.nested());
    }
    if (arg[0] == '-' && letters.find('s') != std::string_view::npos) {
      return reads_its_input(name, args);
    }
    if (letters.back() == 'o' || letters.back() == 'O') ++i;  // -o pipefail
  }
  return reads_its_input(name, args);
}

// `cmd /c COMMAND…` and `cmd /k COMMAND…`; without them cmd reads commands from its input.
Effects cmd_invocation_effects(std::span<const ShellWord> args, const CheckContext& context) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if (text::equals_ignore_ascii_case(arg, "/c") || text::equals_ignore_ascii_case(arg, "/k")) {
      return line_effects(join_values(args.subspan(i + 1)), context.nested());
    }
    if (arg == "/?") return {};
  }
  return reads_its_input("cmd", args);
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
Effects powershell_invocation_effects(std::span<const ShellWord> args,
                                      const CheckContext& context) {
  const Effects unknown = reads_its_input("powershell", args);
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i].value;
    const bool option =
        arg.size() > 1 && (arg[0] == '-' || (arg[0] == '/' && arg.find('/', 1) == arg.npos));
    if (!option) {
      if (arg == "-") return unknown;
      return line_effects(join_values(args.subspan(i)), context.nested());  // Windows PowerShell
    }
    arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
    const bool reads_input = i + 1 < args.size() && args[i + 1].value == "-";
    switch (powershell_option(text::to_ascii_lower(arg))) {
      case PowerShellOption::kEncodedCommand:
        return unknown;
      case PowerShellOption::kCommand:
        if (reads_input) return unknown;
        return line_effects(join_values(args.subspan(i + 1)), context.nested());
      case PowerShellOption::kFile:
        if (reads_input) return unknown;
        return {};
      case PowerShellOption::kHelp:
        return {};
      case PowerShellOption::kTakesValue:
        ++i;
        break;
      case PowerShellOption::kFlag:
        break;
    }
  }
  return unknown;
}

}  // namespace

bool is_fed_script(const ShellWord& word) {
  const std::string_view value = word.value;
  return word.raw.starts_with("<(") || value == "/dev/stdin" || value.starts_with("/dev/fd/") ||
         value.starts_with("/proc/self/fd/");
}

Report shell_program_effects(const ProgramCall& call) {
  if (is_posix_shell(call.name)) {
    return known(shell_invocation_effects(call.name, call.args, call.context));
  }
  if (text::equals_ignore_ascii_case(call.name, "cmd")) {
    return known(cmd_invocation_effects(call.args, call.context));
  }
  if (is_powershell(call.name)) {
    return known(powershell_invocation_effects(call.args, call.context));
  }
  if (text::equals_ignore_ascii_case(call.name, "eval")) {
    return known(line_effects(join_values(call.args), call.context.nested()));
  }
  // A sourced script that is fed in or made by a substitution is unknown until it runs; a
  // named file is judged as running it with a shell would be (`bash FILE`).
  if (call.name == "source" || call.name == ".") {
    if (call.args.empty()) return known();
    const ShellWord& script = call.args.front();
    if (script.raw.find("$(") != std::string::npos || script.raw.find('`') != std::string::npos) {
      return known({call.does(EffectKind::kRunsUnseen, EffectClass::kUnknownCode)});
    }
    return known(shell_script_file_effects(script, call.context, ScriptRun::kSourced));
  }
  return not_known();
}

}  // namespace quenlow::services::command_safety
