// Archivers that write files: tar and bsdtar creating an archive (-f) or unpacking into the
// folder they act in (the current one, as `cd` left it, moved by each -C / --directory), unzip
// into -d or the current folder, 7z into -o or the current folder, zip and 7z writing an archive
// from the files they read or moving them into it (`zip -m`, `7z -sdel`, `tar --remove-files`).
// Options are read in every spelling: `-xzC DIR`, `-CDIR`, `--directory=DIR`, `--dir DIR`, the
// old `tar xzfC FILE DIR`. The commands tar runs for its files (`--to-command`, `-I`,
// `--checkpoint-action=exec=…`, `--info-script`) and zip's test command (`-TT`) are judged as
// lines of their own.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "services/command_safety/command_check.h"
#include "services/command_safety/command_words.h"
#include "services/command_safety/option_words.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

constexpr std::string_view kTarValueLetters = "bCfFgHIKLNTVX";
constexpr auto kTarValueNames = std::to_array<std::string_view>({"--directory",
                                                                 "--file",
                                                                 "--files-from",
                                                                 "--exclude-from",
                                                                 "--to-command",
                                                                 "--use-compress-program",
                                                                 "--info-script",
                                                                 "--new-volume-script",
                                                                 "--checkpoint-action",
                                                                 "--rsh-command",
                                                                 "--owner",
                                                                 "--group",
                                                                 "--mode",
                                                                 "--transform",
                                                                 "--exclude",
                                                                 "--format",
                                                                 "--newer",
                                                                 "--label",
                                                                 "--listed-incremental",
                                                                 "--blocking-factor",
                                                                 "--tape-length",
                                                                 "--starting-file",
                                                                 "--suffix",
                                                                 "--index-file",
                                                                 "--record-size",
                                                                 "--xform",
                                                                 "--mtime",
                                                                 "--strip-components"});

// Long options whose value is only given with "=": the folder below -C that tar unpacks into.
constexpr std::string_view kTarOptionalValueNames[] = {"--one-top-level"};

// The words of `tar` with its old first word (`xzfC a.tgz DIR`) spelled as options, each letter
// that takes a value taking the next word.
std::vector<ShellWord> tar_words(std::span<const ShellWord> args) {
  if (args.empty() || args[0].value.starts_with('-')) return {args.begin(), args.end()};
  std::vector<ShellWord> words;
  std::size_t next = 1;
  for (const char letter : args[0].value) {
    const std::string option{'-', letter};
    words.push_back({option, option});
    if (kTarValueLetters.find(letter) != std::string_view::npos && next < args.size()) {
      words.push_back(args[next++]);
    }
  }
  words.insert(words.end(), args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
  return words;
}

// The commands tar runs: for each file, to compress, at checkpoints, between volumes.
Effects tar_command_effects(const ReadArguments& read, const CheckContext& context) {
  std::vector<std::string> commands;
  for (const char* name : {"--to-command", "--use-compress-program", "--rsh-command"}) {
    for (const ShellWord& value : read.values('\0', name)) commands.push_back(value.value);
  }
  for (const ShellWord& value : read.values('I')) commands.push_back(value.value);
  for (const ShellWord& value : read.values('F', "--info-script")) commands.push_back(value.value);
  for (const ShellWord& value : read.values('\0', "--new-volume-script")) {
    commands.push_back(value.value);
  }
  for (const ShellWord& value : read.values('\0', "--checkpoint-action")) {
    const std::string_view action = value.value;
    if (action.starts_with("exec=")) commands.emplace_back(action.substr(5));
  }
  const CheckContext nested = context.nested();
  Effects effects;
  for (const std::string& command : commands) append(effects, line_effects(command, nested));
  return effects;
}

// The folder tar's -C options (and those of `after`) lead to from the call's folder, each on
// from the one before.
std::optional<std::filesystem::path> tar_folder(const ReadArguments& read,
                                                std::span<const std::string_view> after,
                                                const CheckContext& context) {
  CheckContext into = context;
  for (const ShellWord& folder : read.values('C', "--directory")) {
    into.folder = resolved_path(folder, into);
  }
  for (const std::string_view option : after) {
    for (const ShellWord& folder : read.values('\0', option)) {
      into.folder = resolved_path(folder, into);
    }
  }
  return into.folder;
}

// tar writes an archive it creates (-c, -r, -u, -A) from the files it reads, and unpacks (-x)
// where its -C options lead; with `--remove-files` the files it archived are moved into it.
Effects tar_effects(const ProgramCall& call) {
  const std::vector<ShellWord> words = tar_words(call.args);
  const ReadArguments read = read_arguments(words, {.value_letters = kTarValueLetters,
                                                    .value_names = kTarValueNames,
                                                    .abbreviations = true,
                                                    .flag_names = kTarOptionalValueNames});
  CheckContext& context = call.context;
  Effects effects = tar_command_effects(read, context);
  const bool creates = read.has('c', "--create") || read.has('r', "--append") ||
                       read.has('u', "--update") || read.has('A', "--catenate") ||
                       read.has('\0', "--concatenate");
  const bool extracts = read.has('x', "--extract") || read.has('\0', "--get");
  const bool to_output = read.has('O', "--to-stdout") || read.has('\0', "--to-command");
  if (creates) {
    CheckContext from = context;
    from.folder = tar_folder(read, {}, context);
    const bool removes = read.has('\0', "--remove-files");
    const EffectKind taken = removes ? EffectKind::kMoves : EffectKind::kReads;
    const EffectClass reason = removes ? EffectClass::kDeletesFiles : EffectClass::kOutsidePath;
    // What it archived away is found where the -C options lead.
    if (removes) {
      effects.push_back(path_effect(EffectKind::kMoves, {from.folder, true},
                                    EffectClass::kDeletesFiles, call.words()));
    }
    for (const ShellWord* file : read.operands) {
      effects.push_back(path_effect(taken, spot_of(*file, from), reason,
                                    std::string(call.name) + " " + file->raw));
    }
    for (const ShellWord& file : read.values('f', "--file")) {
      if (file.value == "-") continue;
      append(effects, rewritten(file.value, EffectKind::kWrites, EffectClass::kOutsidePath,
                                call.name, context));
    }
  }
  if (extracts && !to_output) {
    constexpr std::string_view kTopLevel[] = {"--one-top-level"};
    effects.push_back(path_effect(EffectKind::kWrites, {tar_folder(read, kTopLevel, context), true},
                                  EffectClass::kOutsidePath, call.words()));
  }
  return effects;
}

// `unzip ARCHIVE [-d FOLDER]`: it lists, tests or prints with -l, -t, -v, -p, -c, -z and -Z.
Effects unzip_effects(const ProgramCall& call) {
  const ReadArguments read = read_arguments(call.args, {.value_letters = "dxP"});
  for (const char letter : std::string_view("ltvpczZ")) {
    if (read.has(letter)) return {};
  }
  const std::vector<ShellWord> folders = read.values('d');
  if (folders.empty()) {
    return {path_effect(EffectKind::kWrites, {call.context.folder, true}, EffectClass::kOutsidePath,
                        call.words())};
  }
  return rewritten(folders.back().value, EffectKind::kWrites, EffectClass::kOutsidePath, call.name,
                   call.context);
}

// The words of zip: its archive, the files it reads, the names of its own options' values.
struct ZipWords {
  const ShellWord* archive = nullptr;
  std::vector<const ShellWord*> files;
  std::vector<ShellWord> written;          // --out, the log file, the folder for its temporary file
  std::vector<std::string> test_commands;  // -TT
  bool moves = false;                      // -m: the files leave their place
  bool names_from_input = false;           // -@
  bool only_tests = false;                 // -T, -sf: with no files named, the archive is only read
};

ZipWords read_zip_words(std::span<const ShellWord> args) {
  constexpr std::string_view kValues =
      "-b --temp-path -n --suffixes -t --from-date -tt --before-date -Z --compression-method -P "
      "--password -s --split-size -O --output-file --out -lf --logfile-path -TT "
      "--unzip-command -ds";
  constexpr std::string_view kWritten = "-O --output-file --out -lf --logfile-path -b --temp-path";
  ZipWords zip;
  bool patterns = false;  // after -x or -i, its patterns
  for (std::size_t i = 0; i < args.size(); ++i) {
    const ShellWord& word = args[i];
    const std::string_view arg = word.value;
    if (arg.size() < 2 || arg[0] != '-') {
      if (patterns) continue;
      if (zip.archive == nullptr) {
        zip.archive = &word;
      } else {
        zip.files.push_back(&word);
      }
      continue;
    }
    patterns = arg == "-x" || arg == "-i" || arg == "--exclude" || arg == "--include";
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.starts_with("--") ? arg.substr(0, equals) : arg;
    if (names_one(kValues, name)) {
      std::optional<ShellWord> value;
      if (equals != std::string_view::npos && arg.starts_with("--")) {
        value = ShellWord{word.raw, std::string(arg.substr(equals + 1)), word.expands};
      } else if (i + 1 < args.size()) {
        value = args[++i];
      }
      if (!value) continue;
      if (name == "-TT" || name == "--unzip-command") zip.test_commands.push_back(value->value);
      if (names_one(kWritten, name)) zip.written.push_back(std::move(*value));
      continue;
    }
    if (arg == "--move" || (arg[1] != '-' && arg.find('m') != std::string_view::npos)) {
      zip.moves = true;
    }
    if (arg == "--names-stdin" || (arg[1] != '-' && arg.find('@') != std::string_view::npos)) {
      zip.names_from_input = true;
    }
    zip.only_tests = zip.only_tests || arg == "-T" || arg == "--test" || arg == "-sf";
  }
  return zip;
}

// The names on zip's input with -@, one a line, when the line shows them; else where names fed
// from outside lie (`find ../other | zip -@ x.zip`).
std::vector<ShellWord> zip_input_names(const ProgramCall& call) {
  std::vector<ShellWord> names;
  if (const std::optional<std::string> input = known_input(call.command, call.context)) {
    for (const std::string& name : list_items(*input, '\n')) names.push_back({name, name});
  } else if (call.command.piped && call.context.piped_from) {
    names.push_back(*call.context.piped_from);
  }
  return names;
}

// `zip [OPTIONS] ARCHIVE [FILES…]` writes its archive (or its --out copy) from the files it
// reads, also the names on its input with -@; with -m they leave their place. Its test command
// (-TT, the archive's name in place of {} or added) is work handed on.
Effects zip_effects(const ProgramCall& call) {
  const ZipWords zip = read_zip_words(call.args);
  CheckContext& context = call.context;
  std::vector<ShellWord> files;
  for (const ShellWord* file : zip.files) files.push_back(*file);
  if (zip.names_from_input) {
    for (ShellWord& name : zip_input_names(call)) files.push_back(std::move(name));
  }
  Effects effects;
  const EffectKind taken = zip.moves ? EffectKind::kMoves : EffectKind::kReads;
  for (const ShellWord& file : files) effects.push_back(call.on_folder(taken, file));
  const bool archive_read = zip.only_tests && files.empty();
  if (zip.archive != nullptr && zip.archive->value != "-" && zip.written.empty() && !archive_read) {
    append(effects, rewritten(zip.archive->value, EffectKind::kWrites, EffectClass::kOutsidePath,
                              call.name, context));
  }
  for (const ShellWord& file : zip.written) {
    append(effects, rewritten(file.value, EffectKind::kWrites, EffectClass::kOutsidePath, call.name,
                              context));
  }
  const std::string archive = zip.archive == nullptr ? "" : shell_quoted(zip.archive->value);
  const CheckContext nested = context.nested();
  for (std::string line : zip.test_commands) {
    const std::size_t braces = line.find("{}");
    if (braces == std::string::npos) {
      line += " " + archive;
    } else {
      line.replace(braces, 2, archive);
    }
    append(effects, for_reason(EffectClass::kHandedOn, line_effects(line, nested)));
  }
  return effects;
}

// `7z COMMAND [SWITCHES] ARCHIVE [FILES…]`: adding and updating (a, u) write the archive from
// the files they read (with -sdel the files leave their place), deleting and renaming entries
// (d, rn) rewrite it, unpacking (x, e) goes into its -o folder or the current one; listing,
// testing and hashing (l, t, h, i) only read.
Effects sevenzip_effects(const ProgramCall& call) {
  const std::span<const ShellWord> args = call.args;
  if (args.empty()) return {};
  const std::string_view command = args[0].value;
  if (command == "a" || command == "u" || command == "d" || command == "rn") {
    std::vector<const ShellWord*> words = operands(args.subspan(1), "");
    std::erase_if(words, [](const ShellWord* word) { return word->value.starts_with('@'); });
    if (words.empty()) return {};
    const bool removes = std::any_of(args.begin(), args.end(),
                                     [](const ShellWord& w) { return w.value == "-sdel"; });
    Effects effects = rewritten(words[0]->value, EffectKind::kWrites, EffectClass::kOutsidePath,
                                call.name, call.context);
    if (command == "a" || command == "u") {
      const EffectKind taken = removes ? EffectKind::kMoves : EffectKind::kReads;
      for (const ShellWord* file : std::span(words).subspan(1)) {
        effects.push_back(call.on_folder(taken, *file));
      }
    }
    return effects;
  }
  if (command != "x" && command != "e") return {};
  for (const ShellWord& word : args) {
    if (word.value.starts_with("-o") && word.value.size() > 2) {
      return rewritten(word.value.substr(2), EffectKind::kWrites, EffectClass::kOutsidePath,
                       call.name, call.context);
    }
  }
  return {path_effect(EffectKind::kWrites, {call.context.folder, true}, EffectClass::kOutsidePath,
                      call.words())};
}

}  // namespace

Report archive_effects(const ProgramCall& call) {
  const std::string_view name = call.lower_name;
  if (name == "tar" || name == "bsdtar" || name == "gtar") return known(tar_effects(call));
  if (name == "unzip") return known(unzip_effects(call));
  if (name == "7z" || name == "7za" || name == "7zr") return known(sevenzip_effects(call));
  if (name == "zip") return known(zip_effects(call));
  return not_known();
}

}  // namespace quenlow::services::command_safety
