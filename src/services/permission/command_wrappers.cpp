/*
 * Finds the command hidden behind programs such as `sudo`, `env` or `timeout`, which run another
 * command given in their arguments. A table describes how each wrapper reads its options;
 * find_wrapper looks up an entry and unwrap walks the arguments by it. The result gives the index
 * of the inner command, a command line passed as an option value, and whether a shell is started
 * or nothing is run. An index equal to the argument count means no command word follows.
 */
#include "services/permission/command_wrappers.h"

#include <algorithm>
#include <array>

#include "support/text/case_map.h"

namespace quenlow::services::permission {

// The defaults describe a wrapper whose options take no value and whose command follows directly,
// so a table entry names only what differs.
struct WrapperSpec {
  std::string_view name;
  std::string_view value_letters = {};  // short options that take a value (`sudo -u USER`)
  std::string_view stop_letters = {};   // short options after which nothing runs (`command -v`)
  std::string_view shell_letters = {};  // short options that start a shell (`sudo -s`)
  std::string_view split_letters = {};  // short options whose value is a command line (`env -S`)
  std::span<const std::string_view> value_names = {};  // the same for long options
  std::span<const std::string_view> stop_names = {};
  std::span<const std::string_view> shell_names = {};
  std::string_view split_name = {};
  int operands = 0;             // words between the options and the command (`timeout 5`)
  bool assignments = false;     // NAME=VALUE words may precede the command (`env A=1 rm`)
  bool lone_dash_flag = false;  // "-" is an option, not the command (`env - rm`)
  bool reads_options = true;    // false: the next word is the command whatever it looks like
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
constexpr std::array<std::string_view, 2> kTimeValues = {"format", "output"};
constexpr std::array<std::string_view, 1> kNiceValues = {"adjustment"};
constexpr std::array<std::string_view, 2> kTimeoutValues = {"kill-after", "signal"};
constexpr std::array<std::string_view, 3> kStdbufValues = {"error", "input", "output"};
constexpr std::array<std::string_view, 4> kBusyboxStops = {"help", "install", "list", "list-full"};
constexpr std::array<std::string_view, 7> kXargsValues = {
    "arg-file", "delimiter", "max-args", "max-chars", "max-lines", "max-procs", "process-slot-var"};

// The size has to equal the number of entries: a larger one would add a spec with an empty name,
// which an empty program name would match.
constexpr std::array<WrapperSpec, 14> kWrappers = {{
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
     .split_name = "split-string",
     .assignments = true,
     .lone_dash_flag = true},
    {.name = "time",
     .value_letters = "fo",
     .stop_letters = "V",
     .value_names = kTimeValues,
     .stop_names = kHelpVersion},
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
}};

bool has(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Case matters here: for `sudo`, "u" and "U" both take a value, but "K" stops while "k" is a plain
// flag.
bool has(std::string_view letters, char letter) {
  return letters.find(letter) != std::string_view::npos;
}

}  // namespace

const WrapperSpec* find_wrapper(std::string_view name) {
  for (const WrapperSpec& spec : kWrappers) {
    // Only the program name ignores case; option names and letters are compared exactly. The
    // pointer refers to the static table, so it stays valid.
    if (text::equals_ignore_ascii_case(spec.name, name)) return &spec;
  }
  return nullptr;
}

bool keeps_keywords(const WrapperSpec& spec) {
  // A shell lets these two stand before a compound command such as `{ …; }`, so the next word may
  // still be a keyword.
  return spec.name == "time" || spec.name == "coproc";
}

WrappedCommand unwrap(const WrapperSpec& spec, std::span<const ShellWord> args) {
  WrappedCommand out;
  std::size_t i = 0;
  // The value of an option that names a command line, at or after `rest` of word `i`.
  const auto take_split = [&](std::string_view rest) {
    // For `env -S "rm -r" x` the next word becomes the split string and the index moves to "x",
    // which remains as a further argument. A value attached to the option uses up one word instead
    // of two.
    if (!rest.empty()) {
      out.split_string = std::string(rest);
      i += 1;
    } else {
      if (i + 1 < args.size()) out.split_string = args[i + 1].value;
      i += 2;
    }
    // A missing value leaves `i` one past the end, hence the clamp.
    out.command = std::min(i, args.size());
    return out;
  };
  while (spec.reads_options && i < args.size()) {
    const std::string_view word = args[i].value;
    // "--" ends the options only; assignments and operands are still skipped below, so `timeout --
    // 5 rm` arrives at "rm".
    if (word == "--") {
      ++i;
      break;
    }
    if (word == "-" && spec.lone_dash_flag) {
      ++i;
      continue;
    }
    // The first word that is not an option ends the scan; an empty word or a lone "-" also lands
    // here.
    if (word.size() < 2 || word[0] != '-') break;
    if (word[1] == '-') {
      const std::size_t equals = word.find('=');
      // In "--user=root" the "=" is at index 6, so the name is the 4 characters from index 2,
      // "user".
      const std::string_view name = word.substr(2, equals == word.npos ? word.npos : equals - 2);
      const bool inline_value = equals != word.npos;
      if (has(spec.stop_names, name)) {
        out.runs = false;
        return out;
      }
      // Scanning goes on, because a command can still follow the option, as in `sudo --login rm`.
      if (has(spec.shell_names, name)) out.starts_shell = true;
      if (!spec.split_name.empty() && name == spec.split_name) {
        return take_split(inline_value ? word.substr(equals + 1) : std::string_view());
      }
      // "--user root" takes two words, "--user=root" one; an option not in the table is taken as a
      // flag without a value.
      i += has(spec.value_names, name) && !inline_value ? 2 : 1;
      continue;
    }
    bool value_in_next_word = false;
    // Short options can be bundled, so each letter is judged in turn until one takes the rest of
    // the word.
    for (std::size_t k = 1; k < word.size(); ++k) {
      const char letter = word[k];
      if (has(spec.stop_letters, letter)) {
        out.runs = false;
        return out;
      }
      if (has(spec.shell_letters, letter)) out.starts_shell = true;
      if (has(spec.split_letters, letter)) return take_split(word.substr(k + 1));
      if (has(spec.value_letters, letter)) {
        // In "-nu" the "u" comes last and its value is the next word; in "-ualice" the value is
        // "alice". Without the break, the "l" of that value would be read as a stop option of
        // `sudo`.
        value_in_next_word = k + 1 == word.size();
        break;
      }
    }
    i += value_in_next_word ? 2 : 1;
  }
  // For `env A=1 B=2 rm` this moves the index from 0 to 2, where "rm" stands.
  if (spec.assignments) {
    while (i < args.size() && args[i].value.find('=') != std::string::npos) ++i;
  }
  // For `timeout -k 5 10 rm` the options end at index 2 and the one operand moves it to 3, "rm".
  // The clamp covers calls that end early, such as `timeout` without arguments.
  out.command = std::min(i + spec.operands, args.size());
  return out;
}

}  // namespace quenlow::services::permission
