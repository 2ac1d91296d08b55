// What truncate, tee, sponge, cp, install, mv, ln and the download tools do to the files they
// are given: which they read, write, replace, move away or add to, and the modes `install -d`
// sets. Every file these write is noted, so that a script the line writes and then runs is
// judged by what it holds.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "services/command_safety/command_check.h"
#include "services/command_safety/option_words.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

constexpr std::array<std::string_view, 2> kTruncateValueNames = {"--size", "--reference"};

// Notes `words` as written with `text` (none: unknown).
void note_all(const std::vector<const ShellWord*>& words, const std::optional<std::string>& text,
              WriteMode mode, CheckContext& context) {
  for (const ShellWord* word : words) {
    note_written_file(resolved_path(*word, context), text, mode, context);
  }
}

// Where `cp`, `install`, `mv` and `ln` put their files: the -t folder, else the last operand.
std::vector<const ShellWord*> destinations(std::span<const ShellWord> args,
                                           const std::vector<const ShellWord*>& files) {
  std::vector<const ShellWord*> found = option_values(args, 't', "--target-directory");
  if (found.empty() && files.size() >= 2) found.push_back(files.back());
  return found;
}

// Notes what a copy of `files` (the sources, then the destination) puts into `into`.
void note_copies(const std::vector<const ShellWord*>& files,
                 const std::vector<const ShellWord*>& into, CheckContext& context) {
  for (const ShellWord* word : into) {
    const std::optional<std::filesystem::path> path = resolved_path(*word, context);
    if (files.size() == 2 && path) {
      note_copied_file(*files.front(), *path, context);
    } else {
      note_written_file(path, std::nullopt, WriteMode::kReplace, context);
    }
  }
}

// `tee` and `sponge` write their input into their files; `-a` appends.
Effects tee_effects(const ProgramCall& call) {
  const bool appends = has_option(call.args, 'a', "--append");
  const std::vector<const ShellWord*> files = operands(call.args, "");
  const std::optional<std::string> input = known_input(call.command, call.context);
  note_all(files, input, appends ? WriteMode::kAppend : WriteMode::kReplace, call.context);
  if (!appends) return call.on_each(EffectKind::kWrites, files);
  Effects effects;
  for (const ShellWord* file : files) {
    append(effects, append_effects(*file, input, call.words(), call.context));
  }
  return effects;
}

// `install -d` makes the folders it is given and sets their mode (and owner), existing ones too.
Effects folder_mode_effects(const ProgramCall& call) {
  Effects effects;
  for (const ShellWord* folder : operands(call.args, "gmotS")) {
    effects.push_back(call.on_folder(EffectKind::kWrites, *folder, EffectClass::kAttributes));
  }
  return effects;
}

// Where `ln`, `cp -s` and `cp -l` put the link to each of `targets`: into the -t folder, a folder
// operand (".", "dir/") or the folder it runs in under the target's name, else at the last
// operand.
std::vector<std::pair<const ShellWord*, std::optional<std::filesystem::path>>> link_places(
    const ProgramCall& call, std::vector<const ShellWord*> files) {
  const std::vector<const ShellWord*> into = destinations(call.args, files);
  const bool named_folder = !option_values(call.args, 't', "--target-directory").empty();
  if (!named_folder && files.size() >= 2) files.pop_back();
  const ShellWord* folder = into.empty() ? nullptr : into.front();
  const bool in_folder = named_folder || files.size() > 1 || folder == nullptr ||
                         folder->value.ends_with('/') || folder->value == "." ||
                         folder->value == "..";
  std::vector<std::pair<const ShellWord*, std::optional<std::filesystem::path>>> places;
  for (const ShellWord* target : files) {
    std::optional<std::filesystem::path> at =
        folder == nullptr ? call.context.folder : resolved_path(*folder, call.context);
    if (at && in_folder)
      at = (*at / std::filesystem::path(target->value).filename()).lexically_normal();
    places.emplace_back(target, at);
  }
  return places;
}

// Notes the links a call makes to `files` (the targets, then where the links go), of `kind`: what
// the line does through them afterwards lands where they lead.
void note_links(const ProgramCall& call, const std::vector<const ShellWord*>& files,
                LinkKind kind) {
  for (const auto& [target, at] : link_places(call, files)) {
    const bool known = !target->expands && !target->raw.starts_with('~');
    note_link(at, known ? std::optional<std::string>(target->value) : std::nullopt, kind,
              call.context);
  }
}

// What a copy reads and where it puts the files: the sources are read, the destination written.
// `cp -s` and `cp -l` (also in `-al`) put links to the sources there instead of copies.
Effects copy_effects(const ProgramCall& call, bool install) {
  const std::span<const ShellWord> args = call.args;
  std::vector<const ShellWord*> files = operands(args, install ? "gmotS" : "tS");
  const std::vector<const ShellWord*> into = destinations(args, files);
  note_copies(files, into, call.context);
  std::vector<const ShellWord*> sources = files;
  if (!into.empty() && !sources.empty() && into.front() == sources.back()) sources.pop_back();
  Effects effects = call.on_each(EffectKind::kReads, sources);
  for (const ShellWord* word : into) effects.push_back(call.on_folder(EffectKind::kWrites, *word));
  for (const ShellWord& word : attached_values(args, 't', "--target-directory")) {
    effects.push_back(call.on(EffectKind::kWrites, word));
  }
  if (!install && has_option(args, 's', "--symbolic-link")) {
    note_links(call, files, LinkKind::kSymbolic);
  } else if (!install && has_option(args, 'l', "--link")) {
    note_links(call, files, LinkKind::kHard);
  }
  return effects;
}

// The sources leave their place, the destination is replaced.
Effects move_effects(const ProgramCall& call) {
  const std::span<const ShellWord> args = call.args;
  std::vector<const ShellWord*> files = operands(args, "tS");
  const std::vector<const ShellWord*> into = destinations(args, files);
  note_copies(files, into, call.context);
  if (!into.empty() && !files.empty() && into.front() == files.back()) files.pop_back();
  Effects effects = call.on_each(EffectKind::kMoves, files);
  for (const ShellWord* word : into) {
    effects.push_back(call.on_folder(EffectKind::kReplaces, *word));
  }
  for (const ShellWord* word : option_values(args, 't', "--target-directory")) {
    effects.push_back(call.on(EffectKind::kReplaces, *word));
  }
  for (const ShellWord& word : attached_values(args, 't', "--target-directory")) {
    effects.push_back(call.on(EffectKind::kReplaces, word));
  }
  return effects;
}

// A link is put at its destination; forced, it replaces what stood there. What the line does
// through it afterwards lands where it leads.
Effects link_effects(const ProgramCall& call) {
  const std::vector<const ShellWord*> files = operands(call.args, "tS");
  const std::vector<const ShellWord*> into = destinations(call.args, files);
  note_all(into, std::nullopt, WriteMode::kReplace, call.context);
  const bool force = has_option(call.args, 'f', "--force");
  Effects effects;
  for (const ShellWord* word : into) {
    effects.push_back(force ? call.on(EffectKind::kReplaces, *word)
                            : call.on_folder(EffectKind::kWrites, *word));
  }
  note_links(call, files,
             has_option(call.args, 's', "--symbolic") ? LinkKind::kSymbolic : LinkKind::kHard);
  return effects;
}

// A download tool's row: the options whose value is a file it writes (the download, its log,
// headers, cookies and traces) and those naming the folder the download goes into; its options
// are read as getopt reads them, `values` and `value_names` those that take a value.
struct Downloader {
  std::string_view name;
  std::string_view files;
  std::string_view folders;
  std::string_view values;
  std::span<const std::string_view> value_names;
};

constexpr auto kCurlValueNames = std::to_array<std::string_view>(
    {"--output",      "--dump-header", "--cookie-jar", "--stderr", "--trace",
     "--trace-ascii", "--libcurl",     "--etag-save",  "--hsts",   "--alt-svc",
     "--output-dir",  "--config",      "--data",       "--header", "--user-agent",
     "--request",     "--url",         "--user",       "--cookie", "--form"});
constexpr auto kWgetValueNames = std::to_array<std::string_view>(
    {"--output-document", "--output-file", "--append-output", "--save-cookies", "--warc-file",
     "--rejected-log", "--directory-prefix", "--input-file", "--user-agent", "--header"});

constexpr auto kDownloaders = std::to_array<Downloader>({
    {"curl",
     "-o --output -D --dump-header -c --cookie-jar --stderr --trace --trace-ascii --libcurl "
     "--etag-save --hsts --alt-svc",
     "--output-dir", "AbcCdDeEFHKmoPQrTuUwxXyYz", kCurlValueNames},
    {"wget",
     "-O --output-document -o --output-file -a --append-output --save-cookies --warc-file "
     "--rejected-log",
     "-P --directory-prefix", "aABeiIlOoPQRtTUwXD", kWgetValueNames},
});

// The files a download tool writes, noted with content unknown, and the folders it fills.
Effects download_effects(const ProgramCall& call, const Downloader& tool) {
  const ReadArguments read =
      read_arguments(call.args, {.value_letters = tool.values, .value_names = tool.value_names});
  Effects effects;
  for (const OptionWord& option : read.options) {
    if (!option.value) continue;
    if (names_one(tool.files, option.name)) {
      note_written_file(resolved_path(*option.value, call.context), std::nullopt,
                        WriteMode::kReplace, call.context);
      effects.push_back(call.on(EffectKind::kWrites, *option.value));
    } else if (names_one(tool.folders, option.name)) {
      effects.push_back(call.on(EffectKind::kWrites, *option.value));
    }
  }
  return effects;
}

}  // namespace

Report file_write_effects(const ProgramCall& call) {
  const std::string_view name = call.lower_name;
  if (name == "truncate") {
    return known(rewritten(operands(call.args, "sr", kTruncateValueNames), EffectKind::kWrites,
                           EffectClass::kOutsidePath, call.name, call.context));
  }
  if (name == "tee" || name == "sponge") return known(tee_effects(call));
  if (name == "install" && has_option(call.args, 'd', "--directory")) {
    return known(folder_mode_effects(call));
  }
  if (name == "cp" || name == "install") return known(copy_effects(call, name == "install"));
  if (name == "mv") return known(move_effects(call));
  if (name == "ln") return known(link_effects(call));
  for (const Downloader& tool : kDownloaders) {
    if (name == tool.name) return known(download_effects(call, tool));
  }
  return not_known();
}

}  // namespace quenlow::services::command_safety
