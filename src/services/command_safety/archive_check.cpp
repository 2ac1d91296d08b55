// Archivers that write files: tar and bsdtar creating an archive (-f) or unpacking into the
// folder they act in (the current one, as `cd` left it, moved by each -C / --directory), unzip
// into -d or the current folder, 7z into -o or the current folder. Options are read in every
// spelling: `-xzC DIR`, `-CDIR`, `--directory=DIR`, `--dir DIR`, the old `tar xzfC FILE DIR`.
// The commands tar runs for its files (`--to-command`, `-I`, `--checkpoint-action=exec=…`,
// `--info-script`) are judged as lines of their own.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "services/command_safety/command_check.h"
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

// `7z x|e ARCHIVE [-oFOLDER]` unpacks into its -o folder or the current one.
Effects sevenzip_effects(const ProgramCall& call) {
  const std::span<const ShellWord> args = call.args;
  if (args.empty() || (args[0].value != "x" && args[0].value != "e")) return {};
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
  const std::string name = text::to_ascii_lower(call.name);
  if (name == "tar" || name == "bsdtar" || name == "gtar") return known(tar_effects(call));
  if (name == "unzip") return known(unzip_effects(call));
  if (name == "7z" || name == "7za" || name == "7zr") return known(sevenzip_effects(call));
  return not_known();
}

}  // namespace quenlow::services::command_safety
