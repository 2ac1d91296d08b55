// How a call is matched against the rows of the programs that change the machine, and what a
// matched call does: nothing in the uses its row names as read-only, a change of the machine in
// the others; the files its read and kept uses write, what its copies to and from an object
// store read, write and remove here, and its settings where its options or environment put them.
#include "services/command_safety/system_programs.h"

#include <algorithm>
#include <optional>

namespace quenlow::services::command_safety {
namespace {

// Every program's help, version and dry runs.
constexpr std::string_view kAnyReads =
    "--help, -?, --version, --dry-run, --dryrun, --simulate, --just-print, --no-act, --noop, "
    "--what-if, --whatif, --pretend";

// The item of `text` at `at`, items split by `separator`, blanks around it left out; `at` moves
// past it.
std::string_view next_item(std::string_view text, std::size_t& at, char separator) {
  const std::size_t end = std::min(text.find(separator, at), text.size());
  std::string_view item = text.substr(at, end - at);
  at = end + 1;
  while (item.starts_with(' ')) item.remove_prefix(1);
  while (item.ends_with(' ')) item.remove_suffix(1);
  return item;
}

// A call as its row's uses see it.
struct CallWords {
  const ReadArguments& read;
  std::span<const ShellWord> args;
};

bool is_name_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// NAME=VALUE: an operand that sets something.
bool is_setting(std::string_view word) {
  const std::size_t equals = word.find('=');
  if (equals == std::string_view::npos || equals == 0 || !is_name_letter(word[0])) return false;
  return std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(equals), [](char c) {
    return is_name_letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '/' || c == '-';
  });
}

bool operand_matches(std::string_view word, std::string_view operand) {
  if (word == "*") return !is_setting(operand);
  if (word.size() > 1 && word.ends_with('*')) {
    return operand.starts_with(word.substr(0, word.size() - 1));
  }
  if (word.size() > 1 && word.starts_with('*')) return operand.ends_with(word.substr(1));
  return operand == word;
}

bool option_given(std::string_view option, const CallWords& call) {
  const std::size_t equals = option.find('=');
  if (equals != std::string_view::npos) {
    const std::string_view name = option.substr(0, equals);
    const std::string_view text = option.substr(equals + 1);
    return std::any_of(call.read.options.begin(), call.read.options.end(),
                       [&](const OptionWord& given) {
                         return given.name == name && given.value &&
                                given.value->value.find(text) != std::string::npos;
                       });
  }
  if (option.ends_with('*')) {
    const std::string_view prefix = option.substr(0, option.size() - 1);
    return std::any_of(call.args.begin(), call.args.end(),
                       [&](const ShellWord& arg) { return arg.value.starts_with(prefix); });
  }
  const bool named = std::any_of(call.read.options.begin(), call.read.options.end(),
                                 [&](const OptionWord& given) { return given.name == option; });
  return named || std::any_of(call.args.begin(), call.args.end(), [&](const ShellWord& arg) {
           const std::string_view value = arg.value;
           return value == option || (value.starts_with(option) && value.size() > option.size() &&
                                      value[option.size()] == '=');
         });
}

// How a use matched a call.
struct UseMatch {
  std::size_t taken = 0;                   // the operands its words took
  std::optional<std::size_t> marked = {};  // the operand at its "@"
  std::string_view marked_option = {};     // the option of its "@-c"
  bool after_dashes = false;               // it named the call's "--"
};

// How the words of `use` from `at` on match the call's operands from `match.taken` on; none
// when they do not.
std::optional<UseMatch> match_words(std::string_view use, std::size_t at, UseMatch match,
                                    const CallWords& call) {
  const std::size_t count = call.read.operands.size();
  while (at < use.size()) {
    const std::string_view word = next_item(use, at, ' ');
    if (word.empty()) continue;
    if (word.size() > 1 && word.starts_with('-')) {
      if (!option_given(word, call)) return std::nullopt;
      match.after_dashes = match.after_dashes || word == "--";
    } else if (word == "$") {
      if (match.taken != count) return std::nullopt;
    } else if (word == "@") {
      match.marked = match.taken;
    } else if (word.starts_with("@-")) {
      if (!option_given(word.substr(1), call)) return std::nullopt;
      match.marked_option = word.substr(1);
    } else if (word == "...") {
      for (UseMatch skipped = match; skipped.taken <= count; ++skipped.taken) {
        if (std::optional<UseMatch> found = match_words(use, at, skipped, call)) return found;
      }
      return std::nullopt;
    } else if (match.taken < count &&
               operand_matches(word, call.read.operands[match.taken]->value)) {
      ++match.taken;
    } else {
      return std::nullopt;
    }
  }
  return match;
}

// Calls `found` with each of `uses` (SystemProgram) that the call is, until it answers true.
template <typename Found>
bool find_uses(std::string_view uses, const CallWords& call, Found found) {
  for (std::size_t at = 0; at < uses.size();) {
    const std::string_view use = next_item(uses, at, ',');
    if (use.empty()) continue;
    if (std::optional<UseMatch> match = match_words(use, 0, {}, call); match && found(*match)) {
      return true;
    }
  }
  return false;
}

// How the first of `uses` that the call is matched it; none when it is none of them.
std::optional<UseMatch> first_use(std::string_view uses, const CallWords& call) {
  std::optional<UseMatch> first;
  find_uses(uses, call, [&](const UseMatch& match) {
    first = match;
    return true;
  });
  return first;
}

bool any_use(std::string_view uses, const CallWords& call) {
  return first_use(uses, call).has_value();
}

// What the commands that the call's `runs` uses hand on do (SystemProgram::runs): each use
// that holds names where one starts, every reading judged.
std::optional<Effects> handed_on_commands(std::string_view runs, const ProgramCall& call,
                                          const CallWords& words) {
  std::optional<Effects> effects;
  find_uses(runs, words, [&](const UseMatch& match) {
    std::size_t start = words.args.size();
    if (match.after_dashes || !match.marked_option.empty()) {
      const std::string_view before = match.after_dashes ? "--" : match.marked_option;
      const auto found = std::find_if(words.args.begin(), words.args.end(),
                                      [&](const ShellWord& word) { return word.value == before; });
      start = static_cast<std::size_t>(found - words.args.begin()) + 1;
    } else if (const std::size_t at = match.marked.value_or(match.taken);
               at < words.read.operands.size()) {
      start = static_cast<std::size_t>(words.read.operands[at] - words.args.data());
    }
    if (!effects) effects.emplace();
    if (start < words.args.size()) {
      append(*effects, command_word_effects(call.command, words.args.subspan(start), call.context));
    }
    return false;
  });
  return effects;
}

// A dry run (but `--dry-run=none`, kubectl's, runs for real) or a call for help or a version.
bool reads_anyway(const CallWords& call) {
  for (const OptionWord& option : call.read.options) {
    if (option.name == "--dry-run" && option.value && option.value->value == "none") return false;
  }
  return any_use(kAnyReads, call);
}

Effects written(std::span<const ShellWord* const> files, const ProgramCall& call) {
  return rewritten(files, EffectKind::kWrites, EffectClass::kOutsidePath, call.name, call.context);
}

// The files the read and kept uses of `program` write (SystemProgram::writes).
Effects written_by_use(const SystemProgram& program, const ProgramCall& call,
                       const CallWords& words) {
  std::vector<ShellWord> files;
  for (std::size_t at = 0; at < program.writes.size();) {
    const std::string_view option = next_item(program.writes, at, ' ');
    if (option == "$") {
      if (!words.read.operands.empty()) files.push_back(*words.read.operands.back());
    } else if (!option.empty()) {
      for (ShellWord& value : named_option_values(option, words.args)) {
        files.push_back(std::move(value));
      }
    }
  }
  std::vector<const ShellWord*> paths;
  for (const ShellWord& file : files) paths.push_back(&file);
  return written(paths, call);
}

// The files one group of SettingsFiles::names names: the last value of its option, else those
// its variable lists in the words before the program; none when it names none.
std::vector<ShellWord> named_settings(std::string_view group, const ProgramCall& call,
                                      const ReadArguments& read) {
  for (std::size_t at = 0; at < group.size();) {
    const std::string_view name = next_item(group, at, '|');
    if (name.starts_with('-')) {
      const bool letter = name.size() == 2;
      std::vector<ShellWord> values =
          read.values(letter ? name[1] : '\0', letter ? std::string_view() : name);
      if (!values.empty()) return {values.back()};
      continue;
    }
    for (auto word = call.prefix.rbegin(); word != call.prefix.rend(); ++word) {
      const std::string_view assignment = word->value;
      if (!assignment.starts_with(name) || assignment.size() <= name.size() ||
          assignment[name.size()] != '=') {
        continue;
      }
      std::vector<ShellWord> files;
      const std::string_view listed = assignment.substr(name.size() + 1);
      for (std::size_t from = 0; from < listed.size();) {
        const std::string_view file = next_item(listed, from, ':');
        if (!file.empty())
          files.push_back({word->raw, std::string(file), word->expands, word->pattern});
      }
      return files;
    }
  }
  return {};
}

// A use that only writes the program's settings: where the call names them, a write of those
// files; else the settings in the user's home.
Effects settings_effects(const SettingsFiles& settings, const ProgramCall& call,
                         const ReadArguments& read) {
  std::vector<ShellWord> files;
  for (std::size_t at = 0; at < settings.names.size();) {
    const std::string_view group = next_item(settings.names, at, ' ');
    if (group.empty()) continue;
    std::vector<ShellWord> named = named_settings(group, call, read);
    if (named.empty()) return {call.does(EffectKind::kChangesSystem, EffectClass::kSystem)};
    files.insert(files.end(), named.begin(), named.end());
  }
  std::vector<const ShellWord*> paths;
  for (const ShellWord& file : files) paths.push_back(&file);
  return written(paths, call);
}

// An absolute path, one from the current or an upper folder or home, or a bare name.
bool plainly_local(std::string_view word) {
  return word.starts_with('/') || word.starts_with("./") || word.starts_with("../") ||
         word.starts_with('~') || word == "." || word == ".." ||
         word.find('/') == std::string_view::npos;
}

// A copy or move between this machine and an object store (Transfers), its paths the operands
// after the `taken` ones of its use ("-" being the input or output): a source here is read, or
// removed when moved; a destination here is written, and emptied of what the sources lack when
// the copy deletes; an object moved out of the store, or removed there, changes what is not
// this machine's.
Effects transfer_effects(const Transfers& transfers, bool moves, std::size_t taken,
                         const ProgramCall& call, const CallWords& words) {
  std::vector<const ShellWord*> paths;
  for (std::size_t i = taken; i < words.read.operands.size(); ++i) {
    if (words.read.operands[i]->value != "-") paths.push_back(words.read.operands[i]);
  }
  if (paths.size() < 2) return {};
  const auto here = [](const ShellWord* word) { return !names_another_host(word->value); };
  const auto in_store = [&](const ShellWord* word) {
    return !here(word) || (transfers.aliases && !plainly_local(word->value));
  };
  const Effect changes = call.does(EffectKind::kChangesSystem, EffectClass::kSystem);
  const bool deletes = any_use(transfers.deletes, words);
  const ShellWord* destination = paths.back();
  paths.pop_back();
  Effects effects;
  for (const ShellWord* source : paths) {
    if (moves && in_store(source)) effects.push_back(changes);
    if (here(source)) {
      effects.push_back(call.on(moves ? EffectKind::kMoves : EffectKind::kReads, *source));
    }
  }
  if (deletes && in_store(destination)) effects.push_back(changes);
  if (here(destination)) {
    if (deletes) effects.push_back(call.on_folder(EffectKind::kRemoves, *destination));
    append(effects, written(std::vector{destination}, call));
  }
  return effects;
}

// What a call of `program`, whose row holds for it, does.
Effects use_effects(const SystemProgram& program, const ProgramCall& call, const CallWords& words) {
  if (reads_anyway(words) || any_use(program.dry_runs, words)) return {};
  const Effect changes = call.does(EffectKind::kChangesSystem, EffectClass::kSystem);
  if (any_use(program.changes, words)) return {changes};
  if (std::optional<Effects> handed_on = handed_on_commands(program.runs, call, words)) {
    return std::move(*handed_on);
  }
  const Transfers& transfers = program.transfers;
  if (std::optional<UseMatch> copy = first_use(transfers.copies, words)) {
    return transfer_effects(transfers, false, copy->taken, call, words);
  }
  if (std::optional<UseMatch> move = first_use(transfers.moves, words)) {
    return transfer_effects(transfers, true, move->taken, call, words);
  }
  if (any_use(program.reads, words)) return written_by_use(program, call, words);
  if (any_use(program.settings.uses, words)) {
    return settings_effects(program.settings, call, words.read);
  }
  if (any_use(program.kept, words)) return written_by_use(program, call, words);
  return {changes};
}

}  // namespace

OptionSyntax SystemPrograms::Row::syntax() const {
  return {.value_letters = value_letters,
          .value_names = value_names,
          .abbreviations = !flag_names.empty(),
          .flag_names = flag_names};
}

SystemPrograms::SystemPrograms(std::span<const std::span<const SystemProgram>> families) {
  for (const std::span<const SystemProgram> family : families) {
    for (const SystemProgram& program : family) {
      Row row{.program = &program};
      for (std::size_t at = 0; at < program.values.size();) {
        const std::string_view option = next_item(program.values, at, ' ');
        if (option.size() == 2 && option[0] == '-' && option[1] != '-') {
          row.value_letters += option[1];
        } else if (!option.empty()) {
          row.value_names.push_back(option);
        }
      }
      for (std::size_t at = 0; at < program.flags.size();) {
        const std::string_view flag = next_item(program.flags, at, ' ');
        if (!flag.empty()) row.flag_names.push_back(flag);
      }
      for (std::size_t at = 0; at < program.names.size();) {
        const std::string_view name = next_item(program.names, at, ' ');
        if (!name.empty()) by_name_[name].push_back(rows_.size());
      }
      rows_.push_back(std::move(row));
    }
  }
}

std::optional<Report> SystemPrograms::effects(const ProgramCall& call, std::string_view name,
                                              std::span<const ShellWord> args) const {
  const auto found = by_name_.find(name);
  if (found == by_name_.end()) return std::nullopt;
  for (const std::size_t index : found->second) {
    const Row& row = rows_[index];
    const ReadArguments read = read_arguments(args, row.syntax());
    const CallWords words{read, args};
    if (!row.program->scope.empty() && !any_use(row.program->scope, words)) continue;
    if (row.program->check != nullptr) return row.program->check(call);
    return known(use_effects(*row.program, call, words));
  }
  return std::nullopt;
}

}  // namespace quenlow::services::command_safety
