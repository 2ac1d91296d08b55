// Work a command hands to another runner is judged as that work: the command a `trap` sets, the
// job `at` and `batch` are given, what tmux and screen sessions are told to run, the script
// BASH_ENV and ENV make every later shell source, a `cmake -P` script, what a container runs
// (with the folders it binds from this machine put in place of their mount points), what
// `docker exec` and `kubectl exec` run, and the program npx and its kin fetch and start.
// Work that cannot be seen asks: a job read from a file nobody showed, a container that binds a
// folder from outside and runs its image's own command. A container given the machine itself
// (`--privileged`, the host's processes, the docker socket) changes the system.
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "services/command_safety/cmake_code.h"
#include "services/command_safety/command_check.h"
#include "services/command_safety/option_words.h"
#include "services/command_safety/policy.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

constexpr EffectClass kHandedOn = EffectClass::kHandedOn;

std::string shell_line(std::span<const ShellWord> words) {
  std::string line;
  for (const ShellWord& word : words) {
    if (!line.empty()) line += ' ';
    line += word.raw;
  }
  return line;
}

// `trap [-lp] [ACTION] [SIGNAL…]`: the action runs when a signal comes or the shell exits.
Report trap_effects(const ProgramCall& call) {
  const std::vector<const ShellWord*> words = operands(call.args, "");
  if (words.empty() || has_option(call.args, 'l', "") || has_option(call.args, 'p', "")) {
    return known();
  }
  if (words.size() == 1 && words[0]->value.find_first_not_of("0123456789") == std::string::npos) {
    return known();  // `trap 2`: resets the signal
  }
  return known(line_effects(words[0]->value, call.context.nested()));
}

// `at TIME` and `batch` read their job from the input or `-f FILE`: a job shown is judged (the
// scheduling itself is judged with the system's programs), one not shown asks.
Report deferred_job_effects(const ProgramCall& call) {
  if (has_option(call.args, 'l', "") || has_option(call.args, 'c', "") ||
      has_option(call.args, 'r', "") || has_option(call.args, 'd', "") ||
      has_option(call.args, 'V', "")) {
    return not_known();
  }
  std::optional<std::string> job;
  const std::vector<const ShellWord*> files = option_values(call.args, 'f', "");
  if (!files.empty()) {
    job = written_text(*files.front(), call.context).value_or(std::nullopt);
  } else {
    job = known_input(call.command, call.context);
  }
  if (!job) return known({call.does(EffectKind::kHandsOn, kHandedOn)});
  return partly(line_effects(*job, call.context.nested()));
}

// tmux's commands that start a shell command (its last operand) or type keys into one.
constexpr std::string_view kTmuxRunners =
    "new-session new new-window neww split-window splitw respawn-pane respawnp respawn-window "
    "respawnw run-shell run if-shell if display-popup popup";
constexpr std::string_view kTmuxKeys = "send-keys send";
constexpr std::string_view kTmuxKills = "kill-server kill-session kill-window kill-pane";
constexpr std::string_view kTmuxValueLetters = "cFtsnxyeblpPTgBM";

// The keys `send-keys` types, read as the line they spell (Enter and C-m end it).
std::string typed_line(std::span<const ShellWord> keys) {
  std::string line;
  for (const ShellWord& key : keys) {
    if (key.value == "Enter" || key.value == "C-m" || key.value == "KPEnter") {
      line += '\n';
    } else {
      line += key.value;
      line += ' ';
    }
  }
  return line;
}

// `tmux [options] COMMAND [args]`, commands separated by ";" words.
Report tmux_effects(const ProgramCall& call) {
  std::span<const ShellWord> args = call.args;
  std::size_t i = 0;
  while (i < args.size() && args[i].value.starts_with('-')) {
    const std::string_view option = args[i].value;
    i += option.size() == 2 && std::string_view("LSfc").find(option[1]) != std::string_view::npos
             ? 2
             : 1;
  }
  if (i >= args.size()) return known();
  const std::string_view command = args[i].value;
  const std::span<const ShellWord> rest = args.subspan(i + 1);
  if (names_one(kTmuxKills, command)) {
    return known({call.does(EffectKind::kChangesSystem, EffectClass::kSystem)});
  }
  if (names_one(kTmuxKeys, command)) {
    const std::vector<const ShellWord*> keys = operands(rest, kTmuxValueLetters);
    std::vector<ShellWord> typed;
    for (const ShellWord* key : keys) typed.push_back(*key);
    return known(line_effects(typed_line(typed), call.context.nested()));
  }
  if (names_one(kTmuxRunners, command)) {
    const std::vector<const ShellWord*> words = operands(rest, kTmuxValueLetters);
    if (words.empty()) return known();  // a shell for a person
    std::vector<ShellWord> line;
    for (const ShellWord* word : words) line.push_back(*word);
    return known(line_effects(join_values(line), call.context.nested()));
  }
  return known();
}

// `screen [options] [COMMAND…]`, `screen -X stuff TEXT` (typed), `screen -X quit`.
Report screen_effects(const ProgramCall& call) {
  const std::span<const ShellWord> args = call.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if (arg == "-X" && i + 1 < args.size()) {
      const std::string_view command = args[i + 1].value;
      if (command == "stuff" && i + 2 < args.size()) {
        std::string typed = args[i + 2].value;
        for (std::size_t at = typed.find("\\n"); at != std::string::npos; at = typed.find("\\n"))
          typed.replace(at, 2, "\n");
        return known(line_effects(typed, call.context.nested()));
      }
      if (command == "quit" || command == "kill") {
        return known({call.does(EffectKind::kChangesSystem, EffectClass::kSystem)});
      }
      return known();
    }
    if (arg == "-ls" || arg == "-list" || arg == "-r" || arg == "-x" || arg == "-R") {
      return known();
    }
    // Options whose value is the next word: alone or at the end of a cluster (`-dmS NAME`).
    if (arg == "-Logfile" ||
        (arg.size() >= 2 && arg.starts_with('-') &&
         std::string_view("ScpTehst").find(arg.back()) != std::string_view::npos)) {
      ++i;
      continue;
    }
    if (!arg.starts_with('-')) {
      return known(line_effects(join_values(args.subspan(i)), call.context.nested()));
    }
  }
  return known();
}

// `cmake -P SCRIPT`: CMake code judged by what it does (cmake_code.h), run in the call's folder;
// one the line did not show runs as the project's own (or asks from outside).
Report cmake_script_effects(const ProgramCall& call) {
  const std::vector<const ShellWord*> scripts = option_values(call.args, 'P', "");
  if (scripts.empty()) return not_known();
  const ShellWord& script = *scripts.front();
  const auto judge = [&](std::string_view text) {
    return cmake_code_effects(text, {call.context.folder, call.context.folder}, call.context);
  };
  if (std::optional<Effects> run = written_script_effects(script, judge, call.context)) {
    return known(std::move(*run));
  }
  if (std::optional<Effect> run = script_run_effect(script, ScriptRun::kStarted, call.context)) {
    return known({std::move(*run)});
  }
  return known();
}

// BASH_ENV=… and ENV=… make every later shell source a script: judged as `source SCRIPT`.
Effects shell_startup_scripts(std::span<const ShellWord> assignments, const CheckContext& context) {
  Effects effects;
  for (const ShellWord& word : assignments) {
    for (const std::string_view name : {"BASH_ENV=", "ENV="}) {
      if (!word.raw.starts_with(name)) continue;
      const std::string value = word.raw.substr(name.size());
      if (value.empty() || value == "''" || value == "\"\"") continue;
      append(effects, line_effects("source " + value, context.nested()));
    }
  }
  return effects;
}

// Container runs: the options of `docker run` that take a value, and those that hand the
// container the machine itself.
constexpr std::string_view kRunValueLetters = "acehlmpuvw";
constexpr auto kRunValueNames = std::to_array<std::string_view>(
    {"--volume",       "--mount",        "--env",           "--env-file",
     "--publish",      "--workdir",      "--name",          "--user",
     "--network",      "--net",          "--label",         "--entrypoint",
     "--hostname",     "--add-host",     "--cpus",          "--memory",
     "--restart",      "--platform",     "--pull",          "--log-driver",
     "--log-opt",      "--tmpfs",        "--device",        "--cap-add",
     "--cap-drop",     "--security-opt", "--ulimit",        "--dns",
     "--ipc",          "--pid",          "--uts",           "--userns",
     "--cgroupns",     "--gpus",         "--health-cmd",    "--stop-signal",
     "--stop-timeout", "--shm-size",     "--link",          "--volumes-from",
     "--mac-address",  "--ip",           "--cidfile",       "--label-file",
     "--runtime",      "--isolation",    "--cpuset-cpus",   "--memory-swap",
     "--expose",       "--attach",       "--detach-keys",   "--group-add",
     "--annotation",   "--cpu-shares",   "--network-alias", "--device-cgroup-rule"});

// A folder of this machine bound into a container, at `target`.
struct Bind {
  ShellWord source;
  std::string target;
  bool read_only = false;
};

// `-v SOURCE:TARGET[:OPTIONS]` with a folder for SOURCE (not a named volume), and
// `--mount type=bind,source=…,target=…[,readonly]`.
std::optional<Bind> read_bind(const OptionWord& option) {
  if (!option.value) return std::nullopt;
  const ShellWord& value = *option.value;
  if (option.name == "-v" || option.name == "--volume") {
    const std::string& text = value.value;
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;  // an anonymous volume
    const std::string source = text.substr(0, colon);
    const std::string rest = text.substr(colon + 1);
    const bool folder = source.find('/') != std::string::npos || source.starts_with('.') ||
                        source.starts_with('~') || value.expands;
    if (!folder) return std::nullopt;  // a named volume
    const std::size_t options = rest.find(':');
    const std::string target = rest.substr(0, options);
    const bool read_only =
        options != std::string::npos && (rest.substr(options + 1).find("ro") == 0 ||
                                         rest.substr(options + 1).find(",ro") != std::string::npos);
    return Bind{{value.raw, source, value.expands}, target, read_only};
  }
  if (option.name == "--mount") {
    Bind bind;
    bool is_bind = false;
    for (std::size_t at = 0; at <= value.value.size();) {
      const std::size_t end = std::min(value.value.find(',', at), value.value.size());
      const std::string field = value.value.substr(at, end - at);
      at = end + 1;
      const std::size_t equals = field.find('=');
      const std::string key = field.substr(0, equals);
      const std::string data = equals == std::string::npos ? "" : field.substr(equals + 1);
      if (key == "type") is_bind = data == "bind";
      if (key == "source" || key == "src") bind.source = {value.raw, data, value.expands};
      if (key == "target" || key == "destination" || key == "dst") bind.target = data;
      if (key == "readonly" || key == "ro") bind.read_only = data.empty() || data == "true";
    }
    if (!is_bind) return std::nullopt;
    return bind;
  }
  return std::nullopt;
}

// The machine itself given to a container.
bool hands_over_machine(const ReadArguments& read) {
  for (const OptionWord& option : read.options) {
    const std::string_view value = option.value ? std::string_view(option.value->value) : "";
    if (option.name == "--privileged") return true;
    if ((option.name == "--pid" || option.name == "--ipc" || option.name == "--uts" ||
         option.name == "--userns") &&
        value == "host") {
      return true;
    }
    if (option.name == "--cap-add" && (value == "ALL" || value == "SYS_ADMIN")) return true;
    if (option.name == "--device") return true;
    if ((option.name == "-v" || option.name == "--volume" || option.name == "--mount") &&
        value.find("docker.sock") != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// The bind's source as the shell passes it: `$(pwd)`, `$PWD` and "." stand for the folder.
ShellWord bind_source(const Bind& bind) {
  static const RE2 kHere("^[\"']?(?:\\$\\(pwd\\)|\\$PWD|\\$\\{PWD\\}|`pwd`)[\"']?");
  std::string raw = bind.source.raw;
  if (!bind.source.expands) return bind.source;
  std::string value = raw.substr(0, raw.find(':'));
  if (RE2::Replace(&value, kHere, ".")) {
    std::erase_if(value, [](char c) { return c == '"' || c == '\''; });  // `"$PWD/x":/app`
    const bool still = value.find('$') != std::string::npos || value.find('`') != std::string::npos;
    return {value, value, still};
  }
  return bind.source;
}

// Puts the folder `bind` stands for in place of its mount point wherever `text` names a path
// at or below it (`/app`, `/app/x`, `cd /app;`); true when it did.
bool put_back(std::string& text, const Bind& bind) {
  if (bind.target.empty() || bind.target == "/") return false;
  constexpr std::string_view kBefore = " \t'\"=:;&|(";
  constexpr std::string_view kAfter = "/ \t'\";&|)";
  bool replaced = false;
  for (std::size_t at = text.find(bind.target); at != std::string::npos;
       at = text.find(bind.target, at + 1)) {
    const std::size_t end = at + bind.target.size();
    const bool starts = at == 0 || kBefore.find(text[at - 1]) != std::string_view::npos;
    const bool ends = end == text.size() || kAfter.find(text[end]) != std::string_view::npos;
    if (!starts || !ends) continue;
    text.replace(at, bind.target.size(), bind.source.value);
    at += bind.source.value.size() - 1;
    replaced = true;
  }
  return replaced;
}

// `docker run [options] IMAGE [COMMAND…]` with folders of this machine bound writable: the
// command with each bind's target put back to the folder it stands for, judged where the line
// runs; without a command, the image's own work on a folder outside asks.
Report container_run_effects(const ProgramCall& call, std::span<const ShellWord> args) {
  const ReadArguments read = read_arguments(args, {.value_letters = kRunValueLetters,
                                                   .value_names = kRunValueNames,
                                                   .options_anywhere = false});
  if (hands_over_machine(read)) {
    return known({call.does(EffectKind::kChangesSystem, EffectClass::kSystem)});
  }
  std::vector<Bind> binds;
  for (const OptionWord& option : read.options) {
    std::optional<Bind> bind = read_bind(option);
    if (!bind || bind->read_only) continue;
    bind->source = bind_source(*bind);
    binds.push_back(*bind);
  }
  if (binds.empty() || read.operands.empty()) return not_known();
  const ShellWord* image = read.operands.front();
  const std::size_t at = static_cast<std::size_t>(image - args.data()) + 1;
  std::vector<ShellWord> command(args.begin() + static_cast<std::ptrdiff_t>(at), args.end());
  for (const OptionWord& option : read.options) {
    if (option.name == "--entrypoint" && option.value)
      command.insert(command.begin(), *option.value);
  }
  if (command.empty()) {  // the image's own command, on those folders
    Effects effects;
    for (const Bind& bind : binds) {
      effects.push_back(call.on_folder(EffectKind::kActsIn, bind.source, kHandedOn));
    }
    return partly(std::move(effects));
  }
  for (ShellWord& word : command) {
    for (const Bind& bind : binds) {
      if (put_back(word.value, bind)) {
        word.raw = "'" + word.value + "'";
        word.expands = word.expands || bind.source.expands;
      }
    }
  }
  return known(line_effects(shell_line(command), call.context.nested()));
}

// `docker exec`, `kubectl exec`, `docker compose exec|run`: the command runs on the container's
// own files, so it is judged in a place whose working folder is the whole container, and what
// asks there is work handed on.
Report container_exec_effects(std::span<const ShellWord> command, const CheckContext& context) {
  if (command.empty()) return not_known();
  static const CommandPlace kContainer{.working_dir = "/", .cwd = "/"};
  CheckContext inside{
      .place = kContainer, .depth = context.depth + 1, .folder = std::filesystem::path()};
  const std::optional<Finding> finding =
      decide(line_effects(shell_line(command), inside), kContainer);
  if (!finding) return known();
  return known({effect(EffectKind::kHandsOn, finding->kind, finding->words)});
}

// The command of `docker exec [options] CONTAINER COMMAND…`.
std::span<const ShellWord> exec_command(std::span<const ShellWord> args) {
  constexpr auto kExecValues = std::to_array<std::string_view>(
      {"--env", "--env-file", "--user", "--workdir", "--detach-keys"});
  const ReadArguments read = read_arguments(
      args, {.value_letters = "euw", .value_names = kExecValues, .options_anywhere = false});
  if (read.operands.empty()) return {};
  const std::size_t at = static_cast<std::size_t>(read.operands.front() - args.data()) + 1;
  return args.subspan(std::min(at, args.size()));
}

// `kubectl exec [options] POD -- COMMAND…`.
std::span<const ShellWord> kubectl_exec_command(std::span<const ShellWord> args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i].value == "--") return args.subspan(i + 1);
  }
  return {};
}

// The words after the subcommand `sub` of a container program (past its global options).
std::optional<std::span<const ShellWord>> after_subcommand(std::span<const ShellWord> args,
                                                           std::string_view sub,
                                                           std::string_view value_letters) {
  std::size_t i = 0;
  while (i < args.size() && args[i].value.starts_with('-')) {
    const std::string_view option = args[i].value;
    const bool value =
        option.size() == 2 && value_letters.find(option[1]) != std::string_view::npos;
    i += value ? 2 : 1;
  }
  if (i < args.size() && args[i].value == sub) return args.subspan(i + 1);
  return std::nullopt;
}

// Programs that fetch a package and start a program of it: judged as that program (that the
// package managers among them act in their folder, their own check says).
Report package_runner_effects(const ProgramCall& call) {
  const std::string_view name = call.lower_name;
  std::span<const ShellWord> args = call.args;
  const auto sub = [&](std::string_view word) { return !args.empty() && args[0].value == word; };
  if (name == "npx" || name == "bunx" || name == "uvx" || name == "pnpx") {
    // npx's own options come first; -c runs a line, -p names the package, -C and --prefix the
    // folder it works in.
  } else if ((name == "pnpm" || name == "yarn" || name == "bun") && (sub("dlx") || sub("x"))) {
    args = args.subspan(1);
  } else if ((name == "npm" && (sub("exec") || sub("x"))) || (name == "pipx" && sub("run")) ||
             (name == "uv" && sub("tool") && args.size() > 1 && args[1].value == "run")) {
    args = args.subspan(name == "uv" ? 2 : 1);
  } else {
    return not_known();
  }
  std::size_t i = 0;
  while (i < args.size() && args[i].value.starts_with('-')) {
    const std::string_view option = args[i].value;
    if (option == "--") {
      ++i;
      break;
    }
    if (option == "-c" || option == "--call") {
      if (i + 1 < args.size()) return known(line_effects(args[i + 1].value, call.context.nested()));
      return known();
    }
    const bool value = option == "-p" || option == "--package" || option == "--from" ||
                       option == "--with" || option == "--python" || option == "--spec" ||
                       option == "-C" || option == "--prefix";
    i += value ? 2 : 1;
  }
  if (i >= args.size()) return known();
  std::vector<ShellWord> command(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  // `npx pkg@1.2`, `npx @scope/pkg`: the program is the package's name.
  std::string& program = command.front().value;
  if (const std::size_t version = program.find('@', 1); version != std::string::npos) {
    program.resize(version);
  }
  if (program.starts_with('@') && program.find('/') != std::string::npos) {
    program = program.substr(program.find('/') + 1);
  }
  command.front().raw = program;
  return known(command_word_effects(call.command, command, call.context));
}

// What the program of `call` hands on, when it is a runner of work: a trap, at, tmux, screen,
// cmake -P, containers, npx and its kin.
Report runner_effects(const ProgramCall& call) {
  const std::string_view name = call.lower_name;
  if (name == "export" || name == "declare" || name == "typeset") {
    return partly(shell_startup_scripts(call.args, call.context));
  }
  if (name == "trap") return trap_effects(call);
  if (name == "at" || name == "batch") return deferred_job_effects(call);
  if (name == "tmux") return tmux_effects(call);
  if (name == "screen") return screen_effects(call);
  if (name == "cmake") return cmake_script_effects(call);
  if (name == "docker" || name == "podman" || name == "nerdctl") {
    for (const std::string_view run : {"run", "create"}) {
      if (auto args = after_subcommand(call.args, run, "Hcl")) {
        return container_run_effects(call, *args);
      }
    }
    if (auto args = after_subcommand(call.args, "container", "Hcl")) {
      if (!args->empty() && ((*args)[0].value == "run" || (*args)[0].value == "create")) {
        return container_run_effects(call, args->subspan(1));
      }
      if (!args->empty() && (*args)[0].value == "exec") {
        return container_exec_effects(exec_command(args->subspan(1)), call.context);
      }
    }
    if (auto args = after_subcommand(call.args, "exec", "Hcl")) {
      return container_exec_effects(exec_command(*args), call.context);
    }
    if (auto args = after_subcommand(call.args, "compose", "Hcl")) {
      for (const std::string_view sub : {"exec", "run"}) {
        if (auto rest = after_subcommand(*args, sub, "fp")) {
          return container_exec_effects(exec_command(*rest), call.context);
        }
      }
    }
    return not_known();
  }
  if (name == "kubectl" || name == "oc") {
    if (auto args = after_subcommand(call.args, "exec", "ns")) {
      return container_exec_effects(kubectl_exec_command(*args), call.context);
    }
    return not_known();
  }
  return package_runner_effects(call);
}

}  // namespace

Effects handed_to_shells(std::span<const ShellWord> assignments, const CheckContext& context) {
  return shell_startup_scripts(assignments, context);
}

Report handed_on_effects(const ProgramCall& call) {
  Effects effects = shell_startup_scripts(call.prefix, call.context);
  Report report = runner_effects(call);
  append(effects, std::move(report.effects));
  report.effects = std::move(effects);
  return report;
}

}  // namespace quenlow::services::command_safety
