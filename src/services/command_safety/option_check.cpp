// Programs made destructive by an option: find -delete and what find -exec and fd -x run (on the
// files found below their starting points), rsync --delete and rsync onto files outside the
// working folder, rclone's syncs, moves and removals alike, fdupes, tmpreaper and tmpwatch
// deleting, rdfind deleting or linking the duplicates it finds, and crontab replacing or removing
// the table.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "services/command_safety/command_check.h"
#include "services/command_safety/option_words.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

constexpr std::array<std::string_view, 4> kFindActions = {"-exec", "-execdir", "-ok", "-okdir"};
constexpr std::array<std::string_view, 4> kFdActions = {"-x", "-X", "--exec", "--exec-batch"};
constexpr std::array<std::string_view, 5> kFdPlaceholders = {"{}", "{.}", "{/}", "{//}", "{/.}"};
// fd's short options that take the next word as their value.
constexpr std::string_view kFdValueLetters = "dEteSjco";

// A file that find or fd hands to its command, as found below `start`. As a program word it is
// one the shell only knows once it runs.
ShellWord found_below(const ShellWord& start) {
  const std::string separator = start.value.ends_with('/') ? "" : "/";
  return {start.raw + separator + "found", start.value + separator + "found", start.expands, true};
}

// Puts `found` in place of each placeholder in `text`; true when there was one.
bool replace_placeholders(std::string& text, std::span<const std::string_view> placeholders,
                          std::string_view found) {
  bool replaced = false;
  for (const std::string_view placeholder : placeholders) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + found.size())) {
      text.replace(at, placeholder.size(), found);
      replaced = true;
    }
  }
  return replaced;
}

// `words` with each placeholder read as a file found below `start`: a word that is one becomes
// that file, one that holds one among other text (`sh -c 'rm -rf {}'`) gets its path in its
// place; with `appended`, the file is added at the end when no word holds one (fd's way).
std::vector<ShellWord> with_found_file(std::span<const ShellWord> words, const ShellWord& start,
                                       std::span<const std::string_view> placeholders,
                                       bool appended) {
  const ShellWord found = found_below(start);
  std::vector<ShellWord> out(words.begin(), words.end());
  bool placed = false;
  for (ShellWord& word : out) {
    if (is_exactly_one_of(placeholders, word.value)) {
      word = found;
      placed = true;
    } else if (replace_placeholders(word.value, placeholders, found.value)) {
      replace_placeholders(word.raw, placeholders, found.value);
      word.expands = word.expands || found.expands;
      placed = true;
    }
  }
  if (appended && !placed) out.push_back(found);
  return out;
}

// find's starting points: the words before its expression, past -H, -L, -P, -D and -O.
std::vector<ShellWord> find_starting_points(std::span<const ShellWord> args) {
  std::vector<ShellWord> starts;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if (arg == "-H" || arg == "-L" || arg == "-P" || arg.starts_with("-O")) continue;
    if (arg == "-D") {
      ++i;
      continue;
    }
    if (arg.starts_with('-') || arg == "(" || arg == "!" || arg == ",") break;
    starts.push_back(args[i]);
  }
  if (starts.empty()) starts.push_back({".", "."});
  return starts;
}

// The command of a find or fd action, run once for a file below each starting point; -execdir
// and -okdir run it in the file's folder.
Effects action_effects(const ProgramCall& call, std::span<const ShellWord> words,
                       const std::vector<ShellWord>& starts,
                       std::span<const std::string_view> placeholders, bool appended,
                       bool in_files_folder) {
  Effects effects;
  for (const ShellWord& start : starts) {
    const std::vector<ShellWord> command = with_found_file(words, start, placeholders, appended);
    CheckContext context = call.context;
    if (in_files_folder) context.folder = resolved_path(start, call.context);
    append(effects, command_word_effects(call.command, command, context));
  }
  return effects;
}

// `find … -delete`, and the commands of `-exec|-execdir|-ok|-okdir COMMAND… ;` (or "+").
Report find_effects(const ProgramCall& call) {
  const std::span<const ShellWord> args = call.args;
  const std::vector<ShellWord> starts = find_starting_points(args);
  constexpr std::array<std::string_view, 1> kPlaceholder = {"{}"};
  Effects effects;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i].value == "-delete") {
      effects.push_back(call.does(EffectKind::kDestroys, EffectClass::kDeletesFiles));
      return known(std::move(effects));
    }
    if (!is_exactly_one_of(kFindActions, args[i].value)) continue;
    std::size_t end = i + 1;
    while (end < args.size() && args[end].value != ";" && args[end].value != "+") ++end;
    const bool in_files_folder = args[i].value.ends_with("dir");
    append(effects, action_effects(call, args.subspan(i + 1, end - i - 1), starts, kPlaceholder,
                                   false, in_files_folder));
    i = end;
  }
  return known(std::move(effects));  // what it reads and writes (-fprint FILE): the readers' row
}

// `fd … [PATTERN] [PATH…] -x|-X|--exec|--exec-batch COMMAND…` (up to a ";").
Effects fd_effects(const ProgramCall& call) {
  const std::span<const ShellWord> args = call.args;
  std::size_t first_action = 0;
  while (first_action < args.size() && !is_exactly_one_of(kFdActions, args[first_action].value)) {
    ++first_action;
  }
  std::vector<ShellWord> starts;
  const std::vector<const ShellWord*> given = operands(args.first(first_action), kFdValueLetters);
  for (std::size_t k = 1; k < given.size(); ++k) starts.push_back(*given[k]);
  if (starts.empty()) starts.push_back({".", "."});
  Effects effects = call.on_each(EffectKind::kReads, starts);
  for (std::size_t i = first_action; i < args.size(); ++i) {
    if (!is_exactly_one_of(kFdActions, args[i].value)) continue;
    std::size_t end = i + 1;
    while (end < args.size() && args[end].value != ";") ++end;
    append(effects, action_effects(call, args.subspan(i + 1, end - i - 1), starts, kFdPlaceholders,
                                   true, false));
    i = end;
  }
  return effects;
}

// rsync's options that take the next word as their value.
constexpr std::string_view kRsyncValueLetters = "efTBM";
constexpr auto kRsyncValueNames = std::to_array<std::string_view>(
    {"--rsh",          "--filter",     "--exclude",       "--include",    "--exclude-from",
     "--include-from", "--files-from", "--password-file", "--temp-dir",   "--backup-dir",
     "--suffix",       "--chmod",      "--log-file",      "--block-size", "--remote-option",
     "--port",         "--timeout",    "--compare-dest",  "--copy-dest",  "--link-dest",
     "--partial-dir",  "--out-format", "--chown"});

// rsync reads its sources and writes its destination; its options that delete files take them
// from the source, or from a destination that is not a folder strictly below the working folder
// (the working folder itself, emptied into a copy, is its whole work). A dry run changes nothing.
Effects rsync_effects(const ProgramCall& call) {
  const std::span<const ShellWord> args = call.args;
  const ReadArguments read =
      read_arguments(args, {.value_letters = kRsyncValueLetters, .value_names = kRsyncValueNames});
  std::vector<const ShellWord*> files = operands(args, kRsyncValueLetters, kRsyncValueNames);
  const bool dry_run = read.has('n', "--dry-run") || read.has('\0', "--list-only");
  const auto given = [&](auto matches) {
    return std::any_of(args.begin(), args.end(), [&](const ShellWord& word) {
      return matches(std::string_view(word.value));
    });
  };
  const bool moves = given([](std::string_view arg) { return arg == "--remove-source-files"; });
  if (dry_run) return call.on_each(EffectKind::kReads, files);
  if (moves) return {call.does(EffectKind::kDestroys, EffectClass::kDeletesFiles)};
  const bool deletes =
      given([](std::string_view arg) { return arg == "--del" || arg.starts_with("--delete"); });
  if (files.size() < 2 || names_another_host(files.back()->value)) {
    if (!deletes) return {};
    return {call.does(EffectKind::kDestroys, EffectClass::kDeletesFiles)};
  }
  const ShellWord* destination = files.back();
  files.pop_back();
  Effects effects;
  for (const ShellWord* file : files) {
    if (!names_another_host(file->value)) effects.push_back(call.on(EffectKind::kReads, *file));
  }
  if (deletes) {
    effects.push_back(call.on(EffectKind::kRemoves, *destination, EffectClass::kDeletesFiles));
  }
  append(effects, rewritten(std::vector{destination}, EffectKind::kWrites,
                            EffectClass::kOutsidePath, call.name, call.context));
  return effects;
}

constexpr auto kRcloneValueNames = std::to_array<std::string_view>(
    {"--config",       "--exclude",     "--include",    "--filter",     "--exclude-from",
     "--include-from", "--filter-from", "--files-from", "--transfers",  "--checkers",
     "--bwlimit",      "--log-file",    "--log-level",  "--backup-dir", "--suffix",
     "--max-age",      "--min-age",     "--max-size",   "--min-size",   "--order-by",
     "--max-transfer", "--retries",     "--timeout",    "--user-agent"});
constexpr std::string_view kRcloneRemovers[] = {"delete", "purge",   "deletefile", "rmdir",
                                                "rmdirs", "cleanup", "dedupe"};

// rclone: delete, purge and the like remove what they are given; sync and bisync delete at
// their destination, move and moveto at their source, each as rsync would; copies replace the
// files of a destination. A dry run or an interactive one changes nothing unasked.
Effects rclone_effects(const ProgramCall& call) {
  const ReadArguments read = read_arguments(call.args, {.value_names = kRcloneValueNames});
  if (read.has('n', "--dry-run") || read.has('i', "--interactive") || read.operands.empty()) {
    return {};
  }
  const std::string_view verb = read.operands[0]->value;
  const std::vector<const ShellWord*> paths(read.operands.begin() + 1, read.operands.end());
  if (is_exactly_one_of(kRcloneRemovers, verb)) {
    return {call.does(EffectKind::kDestroys, EffectClass::kDeletesFiles)};
  }
  if (paths.size() < 2) return {};
  // A remote's files are someone's work wherever they lie.
  const auto deleted_at = [&](const ShellWord* path) {
    if (names_another_host(path->value)) {
      return call.does(EffectKind::kDestroys, EffectClass::kDeletesFiles);
    }
    return call.on(EffectKind::kRemoves, *path, EffectClass::kDeletesFiles);
  };
  Effects effects;
  if (verb == "sync" || verb == "bisync") effects.push_back(deleted_at(paths.back()));
  if (verb == "move" || verb == "moveto") effects.push_back(deleted_at(paths.front()));
  const bool copies = verb == "sync" || verb == "bisync" || verb == "move" || verb == "moveto" ||
                      verb == "copy" || verb == "copyto";
  if (copies && !names_another_host(paths.back()->value)) {
    append(effects, rewritten(std::vector{paths.back()}, EffectKind::kWrites,
                              EffectClass::kOutsidePath, call.name, call.context));
  }
  return effects;
}

// rdfind's options each take "true" or "false" as the next word.
bool rdfind_option(std::span<const ShellWord> args, std::string_view name) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i].value == name) return args[i + 1].value == "true";
  }
  return false;
}

// rdfind reads the folders it is given and writes its results file (-outputname, results.txt by
// default, unless -makeresultsfile false); deleting the duplicates it finds or putting links in
// their place destroys them, unless a dry run.
Effects rdfind_effects(const ProgramCall& call) {
  const std::span<const ShellWord> args = call.args;
  Effects effects;
  bool results = true;
  const ShellWord* output = nullptr;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool option = args[i].value.starts_with('-') && i + 1 < args.size();
    if (option && args[i].value == "-makeresultsfile") results = args[i + 1].value != "false";
    if (option && args[i].value == "-outputname") output = &args[i + 1];
    if (!option) effects.push_back(call.on(EffectKind::kReads, args[i]));
    i += option ? 1 : 0;
  }
  if (results) {
    append(effects,
           rewritten(output != nullptr ? output->value : "results.txt", EffectKind::kWrites,
                     EffectClass::kOutsidePath, call.name, call.context));
  }
  const bool dry_run = rdfind_option(args, "-dryrun") || rdfind_option(args, "-n");
  const bool replaces = rdfind_option(args, "-deleteduplicates") ||
                        rdfind_option(args, "-makesymlinks") ||
                        rdfind_option(args, "-makehardlinks");
  if (replaces && !dry_run) {
    effects.push_back(call.does(EffectKind::kDestroys, EffectClass::kDeletesFiles));
  }
  return effects;
}

// fdupes reads the folders it is given; -d (--delete) removes the duplicates it finds.
Effects fdupes_effects(const ProgramCall& call) {
  static constexpr std::string_view kValues[] = {"--exclude-size", "--order", "--minsize",
                                                 "--maxsize"};
  const ReadArguments read =
      read_arguments(call.args, {.value_letters = "xo", .value_names = kValues});
  Effects effects;
  for (const ShellWord* folder : read.operands) {
    effects.push_back(call.on(EffectKind::kReads, *folder));
  }
  if (read.has('d', "--delete")) {
    effects.push_back(call.does(EffectKind::kDestroys, EffectClass::kDeletesFiles));
  }
  return effects;
}

// tmpreaper and tmpwatch remove what has not been used for the time they are given, unless a
// test run.
Effects tmp_reaper_effects(const ProgramCall& call) {
  if (read_arguments(call.args, {}).has('t', "--test")) return {};
  return {call.does(EffectKind::kDestroys, EffectClass::kDeletesFiles)};
}

// Only listing the table leaves it as it was: -r removes it, a file or "-" replaces it, -e
// edits it.
bool dangerous_crontab(std::span<const ShellWord> args) {
  bool lists = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if (arg == "-u") {
      ++i;
    } else if (arg == "-l") {
      lists = true;
    } else {
      return true;
    }
  }
  return !lists;
}

}  // namespace

Report destructive_option_effects(const ProgramCall& call) {
  const std::string_view name = call.lower_name;
  if (name == "find") return find_effects(call);
  if (name == "fd" || name == "fdfind") return known(fd_effects(call));
  if (name == "rsync") return known(rsync_effects(call));
  if (name == "rclone") return known(rclone_effects(call));
  if (name == "rdfind") return known(rdfind_effects(call));
  if (name == "fdupes" || name == "jdupes") return known(fdupes_effects(call));
  if (name == "tmpreaper" || name == "tmpwatch") return known(tmp_reaper_effects(call));
  if (name == "crontab") {
    if (!dangerous_crontab(call.args)) return known();
    return known({call.does(EffectKind::kChangesSystem, EffectClass::kSystem)});
  }
  return not_known();
}

}  // namespace quenlow::services::command_safety
