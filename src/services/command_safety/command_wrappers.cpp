#include "services/command_safety/command_wrappers.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/command_safety/option_words.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {

// What a wrapper runs when its words name no command.
enum class NoCommand { kNothing, kShell, kShellReadingInput };

struct WrapperSpec {
  std::string_view name;
  std::string_view value_letters = {};  // short options that take a value (`sudo -u USER`)
  std::string_view stop_letters = {};   // short options after which nothing runs (`command -v`)
  std::string_view shell_letters = {};  // short options that start a shell (`sudo -s`)
  std::string_view split_letters = {};  // short options whose value is a command line (`env -S`)
  std::span<const std::string_view> value_names = {};  // the same for long options
  std::span<const std::string_view> stop_names = {};
  std::span<const std::string_view> shell_names = {};
  std::span<const std::string_view> split_names = {};
  // Options whose value is a file the wrapper writes, among the value options (`time -o FILE`).
  std::string_view write_letters = {};
  std::span<const std::string_view> write_names = {};
  bool writes_operands = false;  // its operands are files it writes (`script FILE`)
  // Settings given as `-o NAME=VALUE` whose value is a command line it runs (`ssh -o
  // ProxyCommand=…`), lower case.
  char setting_letter = '\0';
  std::span<const std::string_view> command_settings = {};
  int operands = 0;               // words between the options and the command (`timeout 5`)
  bool assignments = false;       // NAME=VALUE words may precede the command (`env A=1 rm`)
  bool lone_dash_flag = false;    // "-" is an option, not the command (`env - rm`)
  bool reads_options = true;      // false: the next word is the command whatever it looks like
  bool split_anywhere = false;    // the command-line option may follow the operands (`flock F -c`)
  bool split_takes_rest = false;  // the words after the command line are its arguments (`env -S`)
  bool command_words = true;      // false: the words after the options name no command (`su U`)
  bool joins = false;             // the command's words become one shell line (`watch`, `ssh`)
  bool options_after_operands = false;  // options may follow the operands too (`ssh HOST -t`)
  NoCommand no_command = NoCommand::kNothing;
};

namespace {

constexpr std::array<std::string_view, 2> kHelpVersion = {"help", "version"};

constexpr std::array<std::string_view, 11> kSudoValues = {
    "chdir", "chroot", "close-from", "command-timeout", "group", "host", "other-user", "prompt",
    "role",  "type",   "user"};
constexpr std::array<std::string_view, 6> kSudoStops = {
    "edit", "help", "list", "remove-timestamp", "validate", "version"};
constexpr std::array<std::string_view, 2> kSudoShells = {"login", "shell"};

constexpr std::array<std::string_view, 3> kEnvValues = {"argv0", "chdir", "unset"};
constexpr std::array<std::string_view, 1> kEnvSplit = {"split-string"};
constexpr std::array<std::string_view, 2> kTimeValues = {"format", "output"};
constexpr std::array<std::string_view, 1> kOutput = {"output"};
constexpr std::array<std::string_view, 1> kNiceValues = {"adjustment"};
constexpr std::array<std::string_view, 2> kTimeoutValues = {"kill-after", "signal"};
constexpr std::array<std::string_view, 3> kStdbufValues = {"error", "input", "output"};
constexpr std::array<std::string_view, 4> kBusyboxStops = {"help", "install", "list", "list-full"};
constexpr std::array<std::string_view, 7> kXargsValues = {
    "arg-file", "delimiter", "max-args", "max-chars", "max-lines", "max-procs", "process-slot-var"};

constexpr std::array<std::string_view, 2> kCommandNames = {"command", "session-command"};
constexpr std::array<std::string_view, 7> kScriptValues = {
    "log-in", "log-out", "log-io", "log-timing", "echo", "logging-format", "output-limit"};
constexpr std::array<std::string_view, 4> kScriptWrites = {"log-in", "log-out", "log-io",
                                                           "log-timing"};
constexpr std::array<std::string_view, 3> kSshCommandSettings = {"proxycommand", "localcommand",
                                                                 "knownhostscommand"};
constexpr std::array<std::string_view, 3> kValgrindWrites = {"log-file", "xml-file", "vgdb-prefix"};
constexpr std::array<std::string_view, 4> kSuValues = {"group", "shell", "supp-group",
                                                       "whitelist-environment"};
constexpr std::array<std::string_view, 1> kFlockCommand = {"command"};
constexpr std::array<std::string_view, 3> kFlockValues = {"conflict-exit-code", "timeout", "wait"};
constexpr std::array<std::string_view, 2> kWatchValues = {"equexit", "interval"};
constexpr std::array<std::string_view, 2> kChrootValues = {"groups", "userspec"};
constexpr std::array<std::string_view, 3> kIoniceValues = {"class", "classdata", "pid"};
constexpr std::array<std::string_view, 8> kStraceValues = {
    "attach", "columns", "env", "output", "signal", "string-limit", "trace", "user"};
constexpr std::array<std::string_view, 1> kPkexecValues = {"user"};
constexpr std::array<std::string_view, 7> kUnshareValues = {
    "wd", "root", "setuid", "setgid", "map-user", "map-group", "propagation"};
constexpr std::array<std::string_view, 1> kTasksetStops = {"pid"};
constexpr std::array<std::string_view, 10> kSystemdRunValues = {
    "description", "gid",    "host",  "machine", "nice",
    "property",    "setenv", "slice", "uid",     "working-directory"};

constexpr std::array<WrapperSpec, 38> kWrappers = {{
    {.name = "sudo",
     .value_letters = "CDghpRrtTUu",
     .stop_letters = "eKlVv",
     .shell_letters = "is",
     .value_names = kSudoValues,
     .stop_names = kSudoStops,
     .shell_names = kSudoShells},
    {.name = "doas", .value_letters = "u", .stop_letters = "CL", .shell_letters = "s"},
    {.name = "env",
     .value_letters = "aCPu",
     .split_letters = "S",
     .value_names = kEnvValues,
     .stop_names = kHelpVersion,
     .split_names = kEnvSplit,
     .assignments = true,
     .lone_dash_flag = true,
     .split_takes_rest = true},
    {.name = "time",
     .value_letters = "fo",
     .stop_letters = "V",
     .value_names = kTimeValues,
     .stop_names = kHelpVersion,
     .write_letters = "o",
     .write_names = kOutput},
    {.name = "command", .stop_letters = "vV"},
    {.name = "builtin", .reads_options = false},
    {.name = "nohup", .stop_names = kHelpVersion},
    {.name = "nice", .value_letters = "n", .value_names = kNiceValues, .stop_names = kHelpVersion},
    {.name = "timeout",
     .value_letters = "ks",
     .value_names = kTimeoutValues,
     .stop_names = kHelpVersion,
     .operands = 1},
    {.name = "stdbuf",
     .value_letters = "eio",
     .value_names = kStdbufValues,
     .stop_names = kHelpVersion},
    {.name = "busybox", .stop_names = kBusyboxStops},
    {.name = "exec", .value_letters = "a"},
    {.name = "xargs",
     .value_letters = "adEILnPs",
     .value_names = kXargsValues,
     .stop_names = kHelpVersion},
    {.name = "coproc", .reads_options = false},
    // Wrappers that run their command as another user, in another root or session.
    {.name = "su",
     .value_letters = "gGsw",
     .split_letters = "c",
     .value_names = kSuValues,
     .stop_names = kHelpVersion,
     .split_names = kCommandNames,
     .split_anywhere = true,
     .command_words = false,
     .no_command = NoCommand::kShell},
    {.name = "runuser",
     .value_letters = "gGsuw",
     .split_letters = "c",
     .value_names = kSuValues,
     .stop_names = kHelpVersion,
     .split_names = kCommandNames,
     .split_anywhere = true,
     .no_command = NoCommand::kShell},
    {.name = "sg",
     .split_letters = "c",
     .split_names = kCommandNames,
     .operands = 1,
     .split_anywhere = true,
     .no_command = NoCommand::kShell},
    {.name = "pkexec",
     .value_names = kPkexecValues,
     .stop_names = kHelpVersion,
     .no_command = NoCommand::kShell},
    {.name = "setsid", .stop_names = kHelpVersion},
    {.name = "chroot",
     .value_names = kChrootValues,
     .stop_names = kHelpVersion,
     .operands = 1,
     .no_command = NoCommand::kShell},
    {.name = "nsenter", .value_letters = "tSG", .no_command = NoCommand::kShell},
    {.name = "unshare",
     .value_letters = "SGRw",
     .value_names = kUnshareValues,
     .no_command = NoCommand::kShell},
    {.name = "fakeroot", .value_letters = "bils", .no_command = NoCommand::kShell},
    {.name = "ssh",
     .value_letters = "BbcDEeFIiJLlmOopQRSWw",
     .stop_letters = "GV",
     .write_letters = "E",
     .setting_letter = 'o',
     .command_settings = kSshCommandSettings,
     .operands = 1,
     .joins = true,
     .options_after_operands = true,
     .no_command = NoCommand::kShellReadingInput},
    {.name = "script",
     .value_letters = "EIOBTm",
     .split_letters = "c",
     .value_names = kScriptValues,
     .split_names = kCommandNames,
     .write_letters = "IOBT",
     .write_names = kScriptWrites,
     .writes_operands = true,
     .split_anywhere = true,
     .command_words = false,
     .no_command = NoCommand::kShell},
    // Wrappers that change how, when or how often their command runs.
    {.name = "watch",
     .value_letters = "nq",
     .value_names = kWatchValues,
     .stop_names = kHelpVersion,
     .joins = true},
    {.name = "flock",
     .value_letters = "wE",
     .split_letters = "c",
     .value_names = kFlockValues,
     .stop_names = kHelpVersion,
     .split_names = kFlockCommand,
     .operands = 1,
     .split_anywhere = true},
    {.name = "ionice",
     .value_letters = "cn",
     .stop_letters = "pPu",
     .value_names = kIoniceValues,
     .stop_names = kHelpVersion},
    {.name = "taskset", .stop_letters = "p", .stop_names = kTasksetStops, .operands = 1},
    {.name = "chrt", .value_letters = "TPD", .stop_letters = "pm", .operands = 1},
    {.name = "strace",
     .value_letters = "abeEIoOpPsSuUX",
     .stop_letters = "V",
     .value_names = kStraceValues,
     .write_letters = "o",
     .write_names = kOutput},
    {.name = "ltrace",
     .value_letters = "aAeDFlnopsSuwx",
     .stop_letters = "V",
     .write_letters = "o"},
    {.name = "valgrind", .stop_names = kHelpVersion, .write_names = kValgrindWrites},
    // Starts an agent that its command runs beside; -a names the socket it makes.
    {.name = "ssh-agent", .value_letters = "aEOPt", .stop_letters = "k", .write_letters = "a"},
    {.name = "unbuffer"},
    {.name = "torsocks", .value_letters = "uapP"},
    {.name = "sshpass", .value_letters = "pfd"},
    {.name = "systemd-run",
     .value_letters = "pEuHM",
     .value_names = kSystemdRunValues,
     .stop_names = kHelpVersion},
}};

bool has(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool has(std::string_view letters, char letter) {
  return letters.find(letter) != std::string_view::npos;
}

// The command line of `spec`'s split option anywhere in `args` (`flock FILE -c '…'`).
std::optional<std::string> split_option_value(const WrapperSpec& spec,
                                              std::span<const ShellWord> args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view word = args[i].value;
    if (word == "--") break;
    if (word.starts_with("--")) {
      const std::size_t equals = word.find('=');
      const std::string_view name = word.substr(2, equals == word.npos ? word.npos : equals - 2);
      if (!has(spec.split_names, name)) continue;
      if (equals != word.npos) return std::string(word.substr(equals + 1));
      if (i + 1 < args.size()) return args[i + 1].value;
      return std::nullopt;
    }
    if (word.size() < 2 || word[0] != '-') continue;
    for (std::size_t k = 1; k < word.size(); ++k) {
      if (has(spec.split_letters, word[k])) {
        if (k + 1 < word.size()) return std::string(word.substr(k + 1));
        if (i + 1 < args.size()) return args[i + 1].value;
        return std::nullopt;
      }
      if (has(spec.value_letters, word[k])) break;
    }
  }
  return std::nullopt;
}

// The first word from `i` on that is no short option of `spec` or the value of one.
std::size_t past_short_options(const WrapperSpec& spec, std::span<const ShellWord> args,
                               std::size_t i) {
  while (i < args.size()) {
    const std::string_view word = args[i].value;
    if (word.size() < 2 || word[0] != '-' || word[1] == '-') break;
    const std::size_t value = word.find_first_of(spec.value_letters, 1);
    i += value == word.size() - 1 ? 2 : 1;
  }
  return std::min(i, args.size());
}

// The command line of `setting` (`ProxyCommand=CMD`, `ProxyCommand CMD`) when it is one of the
// settings `spec` runs as a command and names one.
std::optional<std::string> setting_command(const WrapperSpec& spec, std::string_view setting) {
  const std::size_t end = std::min(setting.find_first_of("= \t"), setting.size());
  const std::string name = text::to_ascii_lower(setting.substr(0, end));
  if (!has(spec.command_settings, name)) return std::nullopt;
  const std::size_t start = setting.find_first_not_of("= \t", end);
  if (start == std::string_view::npos) return std::nullopt;
  const std::string_view command = setting.substr(start);
  if (text::equals_ignore_ascii_case(command, "none")) return std::nullopt;
  return std::string(command);
}

// Notes what the value of `letter` or of the long option `name` (empty for a short one) gives
// the wrapper: a file it writes, a setting that runs a command. An output to `|CMD` or `!CMD`
// (strace's) runs CMD.
void read_value(const WrapperSpec& spec, char letter, std::string_view name, ShellWord value,
                WrappedCommand& out) {
  const bool writes = name.empty() ? has(spec.write_letters, letter) : has(spec.write_names, name);
  if (writes && (value.value.starts_with('|') || value.value.starts_with('!'))) {
    out.setting_commands.push_back(value.value.substr(1));
  } else if (writes) {
    out.written_files.push_back(std::move(value));
  } else if (name.empty() && letter == spec.setting_letter) {
    if (std::optional<std::string> command = setting_command(spec, value.value)) {
      out.setting_commands.push_back(std::move(*command));
    }
  }
}

// Reads the wrapper's own `words` (its options and operands, before its command) for the files
// it writes and the commands its settings run.
void read_own_words(const WrapperSpec& spec, std::span<const ShellWord> words,
                    WrappedCommand& out) {
  if (!spec.reads_options) {
    if (spec.writes_operands)
      out.written_files.insert(out.written_files.end(), words.begin(), words.end());
    return;
  }
  const std::string letters = std::string(spec.value_letters) + std::string(spec.split_letters);
  std::vector<std::string> long_names;
  for (const auto names : {spec.value_names, spec.split_names, spec.write_names}) {
    for (const std::string_view name : names) long_names.push_back("--" + std::string(name));
  }
  const std::vector<std::string_view> value_names(long_names.begin(), long_names.end());
  const ReadArguments read =
      read_arguments(words, {.value_letters = letters, .value_names = value_names});
  if (spec.writes_operands) {
    for (const ShellWord* operand : read.operands) out.written_files.push_back(*operand);
  }
  for (const OptionWord& option : read.options) {
    if (!option.value) continue;
    const bool long_option = option.name.starts_with("--");
    read_value(spec, long_option ? '\0' : option.name[1],
               long_option ? std::string_view(option.name).substr(2) : std::string_view(),
               *option.value, out);
  }
}

// The command `spec`'s wrapper runs, read from `args`.
WrappedCommand wrapped_command(const WrapperSpec& spec, std::span<const ShellWord> args) {
  WrappedCommand out;
  out.joined = spec.joins;
  out.split_takes_rest = spec.split_takes_rest;
  if (spec.split_anywhere) {
    if (std::optional<std::string> line = split_option_value(spec, args)) {
      out.split_string = std::move(line);
      out.command = args.size();
      return out;
    }
  }
  std::size_t i = 0;
  // The value of an option that names a command line, at or after `rest` of word `i`.
  const auto take_split = [&](std::string_view rest) {
    if (!rest.empty()) {
      out.split_string = std::string(rest);
      i += 1;
    } else {
      if (i + 1 < args.size()) out.split_string = args[i + 1].value;
      i += 2;
    }
    out.command = std::min(i, args.size());
    return out;
  };
  while (spec.reads_options && i < args.size()) {
    const std::string_view word = args[i].value;
    if (word == "--") {
      ++i;
      break;
    }
    if (word == "-" && spec.lone_dash_flag) {
      ++i;
      continue;
    }
    if (word.size() < 2 || word[0] != '-') break;
    if (word[1] == '-') {
      const std::size_t equals = word.find('=');
      const std::string_view name = word.substr(2, equals == word.npos ? word.npos : equals - 2);
      const bool inline_value = equals != word.npos;
      if (has(spec.stop_names, name)) {
        out.runs = false;
        return out;
      }
      if (has(spec.shell_names, name)) out.starts_shell = true;
      if (has(spec.split_names, name) && !spec.split_anywhere) {
        return take_split(inline_value ? word.substr(equals + 1) : std::string_view());
      }
      i += has(spec.value_names, name) && !inline_value ? 2 : 1;
      continue;
    }
    bool value_in_next_word = false;
    for (std::size_t k = 1; k < word.size(); ++k) {
      const char letter = word[k];
      if (has(spec.stop_letters, letter)) {
        out.runs = false;
        return out;
      }
      if (has(spec.shell_letters, letter)) out.starts_shell = true;
      if (has(spec.split_letters, letter)) return take_split(word.substr(k + 1));
      if (has(spec.value_letters, letter)) {
        value_in_next_word = k + 1 == word.size();
        break;
      }
    }
    i += value_in_next_word ? 2 : 1;
  }
  if (spec.assignments) {
    while (i < args.size() && args[i].value.find('=') != std::string::npos) ++i;
  }
  out.command = spec.command_words ? std::min(i + spec.operands, args.size()) : args.size();
  if (spec.options_after_operands) out.command = past_short_options(spec, args, out.command);
  if (spec.joins && out.command < args.size() && args[out.command].value == "--") ++out.command;
  if (out.command == args.size()) {
    out.starts_shell = out.starts_shell || spec.no_command == NoCommand::kShell;
    out.shell_reads_input = spec.no_command == NoCommand::kShellReadingInput;
  }
  return out;
}

}  // namespace

const WrapperSpec* find_wrapper(std::string_view name) {
  for (const WrapperSpec& spec : kWrappers) {
    if (text::equals_ignore_ascii_case(spec.name, name)) return &spec;
  }
  // Programs that only start their command, with a few value options of their own.
  static constexpr std::array<std::string_view, 4> kPlain = {"proxychains", "proxychains4",
                                                             "xvfb-run", "catchsegv"};
  static constexpr WrapperSpec kPlainSpec = {.name = "plain", .value_letters = "fnsewp"};
  for (const std::string_view plain : kPlain) {
    if (text::equals_ignore_ascii_case(plain, name)) return &kPlainSpec;
  }
  return nullptr;
}

bool keeps_keywords(const WrapperSpec& spec) {
  return spec.name == "time" || spec.name == "coproc";
}

WrappedCommand unwrap(const WrapperSpec& spec, std::span<const ShellWord> args) {
  WrappedCommand out = wrapped_command(spec, args);
  if (out.runs) read_own_words(spec, args.first(out.command), out);
  return out;
}

}  // namespace quenlow::services::command_safety
