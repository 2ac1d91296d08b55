// The view of the dangerous-command check that reads a simple command as a POSIX shell passes
// it on: quotes removed, shell keywords skipped, wrappers' options read, then the program
// checks of the programs whose arguments decide.
#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "services/command_safety/command_check.h"
#include "services/command_safety/command_words.h"
#include "services/command_safety/command_wrappers.h"
#include "services/command_safety/option_words.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

// Reserved words that only open or close a construct; the next word is in command position.
constexpr std::array<std::string_view, 13> kOpeningKeywords = {
    "!", "{", "}", "if", "then", "else", "elif", "fi", "do", "done", "while", "until", "esac"};
// Reserved words whose own words run nothing (`for x in …`, `case $x in`, `[[ -f x ]]`).
constexpr std::array<std::string_view, 5> kInertKeywords = {"for", "select", "case", "in", "[["};

// GNU Parallel's separators between its command and its arguments.
constexpr std::array<std::string_view, 4> kParallelSeparators = {":::", "::::", ":::+", "::::+"};
// Parallel's options that take the next word as their value.
constexpr std::string_view kParallelValueLetters = "aCdEIjLnNPsSX";
constexpr std::array<std::string_view, 16> kParallelValueNames = {
    "--arg-file",     "--basefile",  "--colsep",   "--delay",   "--delimiter", "--env",
    "--jobs",         "--joblog",    "--max-args", "--results", "--retries",   "--sshlogin",
    "--sshloginfile", "--tagstring", "--timeout",  "--workdir"};

bool is_variable_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// NAME=…, NAME+=… and NAME[…]=… with NAME written without quotes.
bool is_shell_assignment(std::string_view raw) {
  if (raw.empty() || (raw[0] >= '0' && raw[0] <= '9') || !is_variable_char(raw[0])) return false;
  std::size_t i = 0;
  while (i < raw.size() && is_variable_char(raw[i])) ++i;
  if (i < raw.size() && raw[i] == '[') {
    i = raw.find(']', i);
    if (i == std::string_view::npos) return false;
    ++i;
  }
  if (i < raw.size() && raw[i] == '+') ++i;
  return i < raw.size() && raw[i] == '=';
}

// The text of the list files `files` the line wrote, none when it did not write one of them or
// its text is not known.
std::optional<std::string> written_lists(std::span<const ShellWord> files,
                                         const CheckContext& context) {
  std::string text;
  for (const ShellWord& file : files) {
    const std::optional<std::optional<std::string>> written = written_text(file, context);
    if (!written || !*written) return std::nullopt;
    text += **written + "\n";
  }
  return text;
}

// `value` as parallel's replacement string `token` ({}, {.}, {/}, {//}, {/.}) gives it.
std::string replaced_by(std::string_view token, const std::string& value) {
  const std::filesystem::path path(value);
  if (token == "{.}") return path.parent_path() / path.stem();
  if (token == "{/}") return path.filename();
  if (token == "{//}") return path.parent_path();
  if (token == "{/.}") return path.stem();
  return value;
}

// The line parallel runs for `values` (one of each input source): each in place of the
// replacement strings, or all added at the end when the command holds none.
std::string parallel_line(std::string command, const std::vector<std::string>& values) {
  static constexpr std::array<std::string_view, 5> kTokens = {"{}", "{.}", "{/}", "{//}", "{/.}"};
  bool replaced = false;
  for (const std::string_view token : kTokens) {
    for (std::size_t at = command.find(token); at != std::string::npos;
         at = command.find(token, at)) {
      std::string value;
      for (const std::string& each : values) {
        value += (value.empty() ? "" : " ") + shell_quoted(replaced_by(token, each));
      }
      command.replace(at, token.size(), value);
      at += value.size();
      replaced = true;
    }
  }
  for (std::size_t n = 1; n <= values.size(); ++n) {
    const std::string token = "{" + std::to_string(n) + "}";
    for (std::size_t at = command.find(token); at != std::string::npos;
         at = command.find(token, at)) {
      const std::string value = shell_quoted(values[n - 1]);
      command.replace(at, token.size(), value);
      at += value.size();
      replaced = true;
    }
  }
  if (!replaced) {
    for (const std::string& value : values) command += " " + shell_quoted(value);
  }
  return command;
}

// Where parallel's command lies among its words, and the list files its -a options name.
struct ParallelWords {
  std::size_t command = 0;  // the command's first word
  std::size_t end = 0;      // past its last, at the first separator
  std::vector<ShellWord> arg_files;
};

ParallelWords read_parallel_words(std::span<const ShellWord> args) {
  ParallelWords words;
  std::size_t i = 0;
  while (i < args.size() && args[i].value.size() > 1 && args[i].value[0] == '-' &&
         !is_exactly_one_of(kParallelSeparators, args[i].value)) {
    const std::string_view option = args[i].value;
    const bool takes_value =
        (option.size() == 2 && kParallelValueLetters.find(option[1]) != std::string_view::npos) ||
        is_exactly_one_of(kParallelValueNames, option);
    if ((option == "-a" || option == "--arg-file") && i + 1 < args.size()) {
      words.arg_files.push_back(args[i + 1]);
    }
    i += takes_value ? 2 : 1;
  }
  words.command = std::min(i, args.size());
  words.end = words.command;
  while (words.end < args.size() &&
         !is_exactly_one_of(kParallelSeparators, args[words.end].value)) {
    ++words.end;
  }
  return words;
}

// parallel's input sources, each a list of arguments: the words after each :::, the lines of
// the files after each :::: and of its -a files, else its input; a list file whose text the line
// does not show gives none.
std::vector<std::vector<std::string>> parallel_sources(const ProgramCall& call,
                                                       const ParallelWords& words) {
  const std::span<const ShellWord> args = call.args;
  std::vector<std::vector<std::string>> sources;
  const auto add_lists = [&](std::span<const ShellWord> files) {
    if (std::optional<std::string> text = written_lists(files, call.context)) {
      sources.push_back(list_items(*text, '\n'));
    }
  };
  if (!words.arg_files.empty()) add_lists(words.arg_files);
  for (std::size_t at = words.end; at < args.size();) {
    std::size_t next = at + 1;
    while (next < args.size() && !is_exactly_one_of(kParallelSeparators, args[next].value)) ++next;
    const std::span<const ShellWord> given = args.subspan(at + 1, next - at - 1);
    if (args[at].value.starts_with("::::")) {
      add_lists(given);
    } else {
      sources.emplace_back();
      for (const ShellWord& word : given) sources.back().push_back(word.value);
    }
    at = next;
  }
  if (words.end == args.size() && words.arg_files.empty()) {
    if (const std::optional<std::string> input = known_input(call.command, call.context)) {
      sources.push_back(list_items(*input, '\n'));
    }
  }
  std::erase_if(sources, [](const std::vector<std::string>& source) { return source.empty(); });
  return sources;
}

// `parallel [options] COMMAND… ::: ARGS… :::: FILES…`: the command is a shell line run for each
// argument, with one of every input source; without a command, every argument is a command line
// of its own. Each argument is judged with the first of every other source beside it; with no
// argument known, the command alone.
Effects parallel_effects(const ProgramCall& call) {
  const ParallelWords words = read_parallel_words(call.args);
  const std::vector<std::vector<std::string>> sources = parallel_sources(call, words);
  const CheckContext nested = call.context.nested();
  const bool has_command = words.end > words.command;
  const std::string command =
      join_values(call.args.subspan(words.command, words.end - words.command));
  if (sources.empty()) return has_command ? line_effects(command, nested) : Effects{};
  Effects effects;
  for (std::size_t source = 0; source < sources.size(); ++source) {
    for (const std::string& value : sources[source]) {
      std::vector<std::string> values;
      for (std::size_t other = 0; other < sources.size(); ++other) {
        values.push_back(other == source ? value : sources[other].front());
      }
      append(effects, line_effects(has_command ? parallel_line(command, values) : value, nested));
    }
  }
  return effects;
}

std::vector<std::string> word_values(std::span<const ShellWord> words) {
  std::vector<std::string> out;
  for (const ShellWord& word : words) out.push_back(word.value);
  return out;
}

// What xargs reads its items from: its -a list files (whose text the line shows only when it
// wrote them), else its input.
std::optional<std::string> xargs_input(std::span<const ShellWord> options,
                                       const ShellCommand& command, const CheckContext& context) {
  const std::vector<ShellWord> lists = named_option_values("-a --arg-file", options);
  if (lists.empty()) return known_input(command, context);
  return written_lists(lists, context);
}

// The commands `xargs OPTIONS… COMMAND…` runs when its input is the known `input`: its items
// added to the command, or put in place of the -I string, one command per item.
std::vector<std::vector<ShellWord>> xargs_commands(std::span<const ShellWord> options,
                                                   std::span<const ShellWord> command,
                                                   std::string_view input) {
  std::optional<std::string> replace;
  char delimiter = 0;  // 0: blanks and newlines
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::string_view arg = options[i].value;
    if (arg == "-I" && i + 1 < options.size()) {
      replace = options[++i].value;
    } else if (arg.starts_with("-I") || arg.starts_with("-i")) {
      replace = arg.size() > 2 ? std::string(arg.substr(2)) : "{}";
    } else if (arg.starts_with("--replace")) {
      replace = arg.size() > 10 ? std::string(arg.substr(10)) : "{}";
    } else if (arg == "-0" || arg == "--null") {
      delimiter = '\0';
    } else if (arg == "-d" && i + 1 < options.size()) {
      const std::string_view value = options[++i].value;
      delimiter = value == "\\n" ? '\n' : value.empty() ? '\n' : value[0];
    }
  }
  const std::vector<std::string> items = list_items(input, delimiter);
  std::vector<std::vector<ShellWord>> commands;
  if (!replace) {
    std::vector<ShellWord> words(command.begin(), command.end());
    for (const std::string& value : items) words.push_back({value, value});
    commands.push_back(std::move(words));
    return commands;
  }
  for (const std::string& value : items) {
    std::vector<ShellWord> words(command.begin(), command.end());
    for (ShellWord& word : words) {
      for (std::size_t at = word.value.find(*replace); !replace->empty() && at != std::string::npos;
           at = word.value.find(*replace, at + value.size())) {
        word.value.replace(at, replace->size(), value);
      }
      word.raw = word.value;
    }
    commands.push_back(std::move(words));
  }
  return commands;
}

// What the call does, as every program check reports it; a call no check knows is judged by
// the paths it is given and the folder it works in.
Effects program_call_effects(const ProgramCall& call) {
  constexpr std::array kChecks = {
      handed_on_effects,          folder_work_effects,   runner_file_effects,
      home_state_effects,         attribute_effects,     system_state_effects,
      shell_program_effects,      interpreter_effects,   git_effects,
      file_write_effects,         in_place_edit_effects, archive_effects,
      destructive_option_effects, database_effects,      reader_effects};
  Effects effects;
  bool known = false;
  for (const auto check : kChecks) {
    Report report = check(call);
    known = known || report.known;
    append(effects, std::move(report.effects));
  }
  if (text::equals_ignore_ascii_case(call.name, "parallel")) {
    append(effects, parallel_effects(call));
    known = true;
  }
  if (!known) append(effects, unknown_program_effects(call));
  return effects;
}

// What the call does; its known output is then what the command passes on.
Effects call_effects(const ProgramCall& call) {
  std::optional<std::string> output = known_output(call);
  Effects effects = program_call_effects(call);
  std::optional<ShellWord> from;  // names a filter passes on (`| sort |`) keep where they lie
  if (!output && call.context.output_piped) {
    if (const ShellWord* outside = first_path_outside(call.args, call.context)) {
      from = *outside;
    } else if (call.command.piped) {
      from = call.context.piped_from;
    }
  }
  call.context.output = std::move(output);
  call.context.output_from = std::move(from);
  return effects;
}

// What a wrapper does itself: the files its options and operands name for it to write, and the
// commands its settings run, which it hands its work on to.
Effects wrapper_own_effects(std::string_view name, const WrappedCommand& wrapped,
                            CheckContext& context) {
  Effects effects;
  for (const ShellWord& file : wrapped.written_files) {
    effects.push_back(path_effect(EffectKind::kWrites, spot_of(file, context),
                                  EffectClass::kOutsidePath, std::string(name) + " " + file.raw));
    note_written_file(resolved_path(file, context), std::nullopt, WriteMode::kReplace, context);
  }
  for (const std::string& line : wrapped.setting_commands) {
    append(effects, for_reason(EffectClass::kHandedOn, line_effects(line, context.nested())));
  }
  return effects;
}

// Puts the folder of a call back as it was once a wrapper's or a program's options moved it for
// that call alone (`env -C DIR …`, `make -C DIR`), unlike `cd`, whose move lasts.
class MovedFolder {
 public:
  explicit MovedFolder(CheckContext& context) : context_(context), before_(context.folder) {}
  MovedFolder(const MovedFolder&) = delete;
  MovedFolder& operator=(const MovedFolder&) = delete;
  ~MovedFolder() {
    if (moved_) context_.folder = before_;
  }

  // Moves the folder as `name`'s options in `args` say; answers the other folders they name
  // for it to work in.
  std::vector<Spot> follow(std::string_view name, std::span<const ShellWord> args,
                           std::span<const ShellWord> prefix) {
    std::optional<FolderMove> move = folder_options_move(name, args, prefix, context_);
    if (!move) return {};
    moved_ = true;
    context_.folder = move->folder;
    return std::move(move->work_folders);
  }

 private:
  CheckContext& context_;
  std::optional<std::filesystem::path> before_;
  bool moved_ = false;
};

}  // namespace

std::vector<std::string> list_items(std::string_view text, char delimiter) {
  std::vector<std::string> items;
  std::string item;
  for (const char c : text) {
    const bool ends = delimiter == 0 ? (c == ' ' || c == '\t' || c == '\n') : c == delimiter;
    if (!ends) {
      item += c;
    } else if (!item.empty()) {
      items.push_back(std::exchange(item, {}));
    }
  }
  if (!item.empty()) items.push_back(item);
  return items;
}

std::string join_raw(std::span<const ShellWord> words) {
  std::string out;
  for (const ShellWord& word : words) {
    if (!out.empty()) out += ' ';
    out += word.raw;
  }
  return out;
}

std::string ProgramCall::words() const {
  const std::string rest = join_raw(args);
  return rest.empty() ? std::string(name) : std::string(name) + " " + rest;
}

// A read never asks, wherever it lands: it is reported without looking up where.
Effect ProgramCall::on(EffectKind kind, const ShellWord& word, EffectClass reason) const {
  if (kind == EffectKind::kReads) return effect(kind, reason, {});
  return path_effect(kind, spot_of(word, context), reason, std::string(name) + " " + word.raw);
}

Effect ProgramCall::on_folder(EffectKind kind, const ShellWord& word, EffectClass reason) const {
  if (kind == EffectKind::kReads) return effect(kind, reason, {});
  return path_effect(kind, spot_of(word, context, true), reason,
                     std::string(name) + " " + word.raw);
}

Effects ProgramCall::on_each(EffectKind kind, std::span<const ShellWord* const> words,
                             EffectClass reason) const {
  Effects effects;
  for (const ShellWord* word : words) effects.push_back(on(kind, *word, reason));
  return effects;
}

Effects ProgramCall::on_each(EffectKind kind, std::span<const ShellWord> words,
                             EffectClass reason) const {
  Effects effects;
  for (const ShellWord& word : words) effects.push_back(on(kind, word, reason));
  return effects;
}

Effect ProgramCall::in_home(EffectKind kind, std::string_view below, EffectClass reason) const {
  const std::optional<ShellWord> home = assigned(prefix, "HOME");
  if (!home) return path_effect(kind, Spot{}, reason, words());
  const ShellWord path{home->raw + "/" + std::string(below), home->value + "/" + std::string(below),
                       home->expands, home->pattern};
  return path_effect(kind, spot_of(path, context), EffectClass::kOutsidePath, words());
}

std::optional<ShellWord> assigned(std::span<const ShellWord> words, std::string_view variable) {
  std::optional<ShellWord> value;
  for (const ShellWord& word : words) {
    const std::string_view text = word.value;
    if (text.size() <= variable.size() || !text.starts_with(variable) ||
        text[variable.size()] != '=') {
      continue;
    }
    const std::size_t raw_equals = word.raw.find('=');
    value = ShellWord{raw_equals == std::string::npos ? word.raw : word.raw.substr(raw_equals + 1),
                      std::string(text.substr(variable.size() + 1)), word.expands, word.pattern};
  }
  return value;
}

Effects ProgramCall::acts_in(EffectClass reason) const {
  const std::string shown = words();
  Effects effects = {path_effect(EffectKind::kActsIn, Spot{context.folder, true}, reason, shown)};
  for (const Spot& folder : work_folders) {
    effects.push_back(path_effect(EffectKind::kActsIn, folder, reason, shown));
  }
  return effects;
}

std::string join_values(std::span<const ShellWord> words) {
  std::string out;
  for (const ShellWord& word : words) {
    if (!out.empty()) out += ' ';
    out += word.value;
  }
  return out;
}

void shell_command_effects(const ShellCommand& command, CheckContext& context, Effects& out) {
  append(out, replacing_redirections(command, context));
  context.output.reset();
  append(out, command_word_effects(command, command.words, context));
  append(out, other_redirections(command, context));
  note_redirected_writes(command, context);
}

Effects command_word_effects(const ShellCommand& command, std::span<const ShellWord> words,
                             CheckContext& context) {
  const ShellWord* const first = words.data();
  MovedFolder moved(context);
  bool keywords = true;
  Effects effects;
  while (true) {
    std::size_t i = 0;
    while (i < words.size() && is_shell_assignment(words[i].raw)) ++i;
    if (i == words.size()) {
      note_git_environment(words, context);
      append(effects, handed_to_shells(words, context));
      append(effects, startup_file_effects(words, context));
      return effects;
    }
    const ShellWord& word = words[i];
    if (keywords && is_exactly_one_of(kOpeningKeywords, word.raw)) {
      words = words.subspan(i + 1);
      continue;
    }
    if (keywords && is_exactly_one_of(kInertKeywords, word.raw)) return effects;
    if (keywords && word.raw == "function") {  // function NAME { …
      words = words.subspan(std::min(i + 2, words.size()));
      continue;
    }
    // A program named by a variable, a substitution, a brace expansion or a glob is only known
    // to the shell.
    if (word.expands || word.pattern) {
      effects.push_back(
          effect(EffectKind::kRunsUnseen, EffectClass::kUnknownCode, join_raw(words.subspan(i))));
      return effects;
    }
    const std::string_view name = program_name(word.value);
    const auto args = words.subspan(i + 1);
    if (is_dangerous_program(name)) {
      if (only_prints_information(name, word_values(args))) return effects;
      append(effects, listed_program_effects(name, args, join_raw(words.subspan(i)), context));
      return effects;
    }
    // A script the line wrote, started by its path.
    if (word.value.find('/') != std::string::npos) {
      const auto script = [&](std::string_view text) { return script_effects(text, context); };
      if (std::optional<Effects> run = written_script_effects(word, script, context)) {
        append(effects, std::move(*run));
        return effects;
      }
      if (std::optional<Effect> run = program_run_effect(word, context)) {
        effects.push_back(std::move(*run));
      }
    }
    if (name == "cd" || name == "pushd" || name == "popd") {
      change_folder(name, args, context);
      return effects;
    }
    const std::span<const ShellWord> prefix(first, &word);
    const WrapperSpec* wrapper = find_wrapper(name);
    if (wrapper == nullptr) {
      const std::vector<Spot> work_folders = moved.follow(name, args, prefix);
      const std::string lower_name = text::to_ascii_lower(name);
      append(effects, call_effects({.name = name,
                                    .lower_name = lower_name,
                                    .args = args,
                                    .command = command,
                                    .context = context,
                                    .prefix = prefix,
                                    .work_folders = work_folders}));
      return effects;
    }
    const WrappedCommand wrapped = unwrap(*wrapper, args);
    append(effects, wrapper_own_effects(name, wrapped, context));
    moved.follow(name, args.first(wrapped.command), prefix);
    // systemd-run hands its command to the service manager: a unit of the machine.
    if (text::equals_ignore_ascii_case(name, "systemd-run") && wrapped.runs) {
      append(effects, command_word_effects(command, args.subspan(wrapped.command), context));
      effects.push_back(
          effect(EffectKind::kChangesSystem, EffectClass::kSystem, join_raw(words.subspan(i))));
      return effects;
    }
    if (wrapped.split_string) {
      std::string line = *wrapped.split_string;
      if (wrapped.split_takes_rest) {
        for (const ShellWord& arg : args.subspan(wrapped.command)) line += ' ' + arg.raw;
      }
      append(effects, line_effects(line, context.nested()));
      return effects;
    }
    if (!wrapped.runs) return effects;
    if (wrapped.command == args.size()) {
      if (wrapped.starts_shell || (wrapped.shell_reads_input && command.reads_fed_input())) {
        effects.push_back(
            effect(EffectKind::kRunsUnseen, EffectClass::kUnknownCode, join_raw(words.subspan(i))));
      }
      return effects;
    }
    if (wrapped.joined) {
      append(effects, line_effects(join_values(args.subspan(wrapped.command)), context.nested()));
      return effects;
    }
    // xargs fed a list the line shows runs its command on those files.
    if (text::equals_ignore_ascii_case(name, "xargs")) {
      const std::span<const ShellWord> options = args.first(wrapped.command);
      if (const std::optional<std::string> input = xargs_input(options, command, context)) {
        const auto commands = xargs_commands(options, args.subspan(wrapped.command), *input);
        for (const std::vector<ShellWord>& run : commands) {
          append(effects, command_word_effects(command, run, context));
        }
        return effects;
      }
      // Fed names from outside (`find ../other | xargs …`): its command is given such a path.
      if (command.piped && context.piped_from) {
        std::vector<ShellWord> run(args.begin() + wrapped.command, args.end());
        run.push_back(*context.piped_from);
        append(effects, command_word_effects(command, run, context));
        return effects;
      }
    }
    words = args.subspan(wrapped.command);
    keywords = keeps_keywords(*wrapper);
  }
}

}  // namespace quenlow::services::command_safety
