// Programs that rewrite the files they are given, or write files their options and operands
// name: sed -i and sed's own `w` commands (in its script files too), ed, patch, sort -o, uniq's
// output, the compressors, split and csplit, strip and objcopy, exiftool's tag writes, formatters
// and converters working in place, fallocate, scp onto this machine and openssl -out. Each asks
// when such a file lies outside the working folder; what they only read (their inputs beside an
// output named inside) runs. The files are noted as written with content unknown.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "services/command_safety/command_check.h"
#include "services/command_safety/option_words.h"
#include "services/command_safety/sed_script.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

// A compressor's row: it writes each file's packed (or unpacked) form beside it, or into the
// file its `outputs` options name; it removes each file unless it `keeps` them or is told to
// keep them (`-k`), or with `--rm` when it keeps them. With one of `quiet` (short letters) or
// `kQuietCompressorOptions` it writes no file: to its output, a test, a list, its help.
struct Compressor {
  std::string_view names;
  std::string_view values;   // short options that take a value, so that its files are found
  std::string_view quiet;    // short options after which it writes no file
  std::string_view outputs;  // options naming the one file it writes
  bool keeps = false;
  bool output_operand = false;  // `lz4 IN OUT`: a second operand is the file it writes
};

constexpr auto kCompressors = std::to_array<Compressor>({
    {"gzip gunzip bzip2 bunzip2 xz unxz lzma unlzma compress uncompress lzip pigz unpigz pbzip2 "
     "plzip",
     "ST",
     "ctlLhV",
     {}},
    {"zstd unzstd", "oD", "ctlhV", "-o --output-dir-flat --output-dir-mirror", true},
    {"lz4 unlz4", "", "cthV", {}, true, true},
});

constexpr auto kQuietCompressorOptions = std::to_array<std::string_view>(
    {"--stdout", "--to-stdout", "--list", "--test", "--help", "--version"});
constexpr auto kCompressorValueNames = std::to_array<std::string_view>(
    {"--suffix", "--threads", "--output-dir-flat", "--output-dir-mirror"});
constexpr std::array<std::string_view, 3> kPatchWriteNames = {"--directory", "--output",
                                                              "--reject-file"};

// The values of option `-letter` / `--name` in every spelling: next word, attached, after "=".
std::vector<ShellWord> all_option_values(std::span<const ShellWord> args, char letter,
                                         std::string_view name) {
  std::vector<ShellWord> found = attached_values(args, letter, name);
  for (const ShellWord* word : option_values(args, letter, name)) found.push_back(*word);
  return found;
}

std::vector<const ShellWord*> pointers(const std::vector<ShellWord>& words) {
  std::vector<const ShellWord*> out;
  for (const ShellWord& word : words) out.push_back(&word);
  return out;
}

// The scripts of a sed call given on the line and in files (`-f FILE`), and whether it edits its
// files in place (`-i`, `-i.bak`, `-ni`, `--in-place`); `files` are its operands past the script.
struct SedCall {
  std::vector<std::string> scripts;
  std::vector<ShellWord> script_files;
  std::vector<const ShellWord*> files;
  bool in_place = false;
  bool sandboxed = false;
};

SedCall read_sed_call(std::span<const ShellWord> args) {
  SedCall call;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if (arg == "--") break;
    if (arg.starts_with("--in-place")) call.in_place = true;
    if (arg == "--sandbox") call.sandboxed = true;
    if ((arg == "-e" || arg == "--expression") && i + 1 < args.size()) {
      call.scripts.push_back(args[i + 1].value);
    } else if (arg.starts_with("--expression=")) {
      call.scripts.emplace_back(arg.substr(13));
    } else if ((arg == "-f" || arg == "--file") && i + 1 < args.size()) {
      call.script_files.push_back(args[i + 1]);
    } else if (arg.starts_with("--file=")) {
      call.script_files.push_back({args[i].raw, std::string(arg.substr(7)), args[i].expands});
    } else if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') {
      // Letters up to the first that takes a value; "i" takes the rest of its word.
      const std::size_t stop = arg.find_first_of("efl", 1);
      const std::string_view letters = arg.substr(1, stop == arg.npos ? arg.npos : stop - 1);
      if (letters.find('i') != std::string_view::npos) call.in_place = true;
      if (stop != arg.npos && arg[stop] == 'e') {
        call.scripts.emplace_back(stop + 1 < arg.size() ? arg.substr(stop + 1)
                                  : i + 1 < args.size() ? std::string_view(args[i + 1].value)
                                                        : std::string_view());
      } else if (stop != arg.npos && arg[stop] == 'f') {
        if (stop + 1 < arg.size()) {
          call.script_files.push_back(
              {args[i].raw, std::string(arg.substr(stop + 1)), args[i].expands});
        } else if (i + 1 < args.size()) {
          call.script_files.push_back(args[i + 1]);
        }
      }
    }
  }
  call.files = operands(args, "efl");
  if (call.scripts.empty() && call.script_files.empty() && !call.files.empty()) {
    call.scripts.push_back(call.files.front()->value);
    call.files.erase(call.files.begin());
  }
  return call;
}

// sed's scripts (a script file the line wrote read as the text it holds; one it wrote without
// showing what runs code nobody showed), and for `-i` its files, which keep what they held with
// the scripts' text put in (a script the line then runs is judged by that text); without `-i` it
// reads them.
Effects sed_effects(const ProgramCall& call) {
  CheckContext& context = call.context;
  SedCall sed = read_sed_call(call.args);
  std::optional<std::string> inserted = std::string();
  Effects effects;
  for (const ShellWord& file : sed.script_files) {
    const std::optional<std::optional<std::string>> written = written_text(file, context);
    if (written && *written) {
      sed.scripts.push_back(**written);
      continue;
    }
    inserted.reset();  // the line does not show what the script puts in
    if (written) effects.push_back(call.does(EffectKind::kRunsUnseen, EffectClass::kUnknownCode));
  }
  for (const std::string& script : sed.scripts) {
    const SedEffects edits = read_sed_script(script);
    for (const std::string& text : edits.inserted_texts) {
      if (inserted) inserted->append(text).append("\n");
    }
    if (sed.sandboxed) continue;
    if (edits.runs_commands) {
      effects.push_back(call.does(EffectKind::kDestroys, EffectClass::kInterpreterCode));
      return effects;
    }
    for (const std::string& file : edits.written_files) {
      append(effects,
             rewritten(file, EffectKind::kWrites, EffectClass::kOutsidePath, call.name, context));
    }
  }
  for (const ShellWord* file : sed.files) {
    const Spot spot = spot_of(*file, context, true);
    const EffectKind kind = sed.in_place ? EffectKind::kWrites : EffectKind::kReads;
    effects.push_back(path_effect(kind, spot, EffectClass::kOutsidePath,
                                  std::string(call.name) + " " + file->raw));
    if (sed.in_place && spot.path) note_amended_file(*spot.path, inserted, context);
  }
  return effects;
}

// An ed command line without its address (`1,$`, `.`, `'a`, `/re/`, `?re?`).
std::string_view ed_command(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size()) {
    const char c = line[at];
    if (c == '/' || c == '?') {
      const std::size_t close = line.find(c, at + 1);
      at = close == std::string_view::npos ? line.size() : close + 1;
    } else if (c == '\'') {
      at += 2;
    } else if (std::string_view("0123456789,;.$+- \t").find(c) != std::string_view::npos) {
      ++at;
    } else {
      break;
    }
  }
  return line.substr(std::min(at, line.size()));
}

// `ed FILE` rewrites its file on `w`; commands fed to it may write others or run a shell command
// (after "!"), judged as a line of its own. The lines that `a`, `i` and `c` add, up to a line
// ".", are text.
Effects ed_effects(const ProgramCall& call) {
  const std::vector<const ShellWord*> files = operands(call.args, "p");
  Effects effects =
      rewritten(files, EffectKind::kWrites, EffectClass::kOutsidePath, call.name, call.context);
  if (!call.command.reads_fed_input()) return effects;
  const std::optional<std::string> input = known_input(call.command, call.context);
  if (!input) {
    effects.push_back(call.does(EffectKind::kRunsUnseen, EffectClass::kUnknownCode));
    return effects;
  }
  bool text = false;
  for (std::size_t start = 0; start < input->size();) {
    const std::size_t end = std::min(input->find('\n', start), input->size());
    const std::string_view line = std::string_view(*input).substr(start, end - start);
    start = end + 1;
    if (text) {
      text = line != ".";
      continue;
    }
    if (const std::size_t bang = line.find('!'); bang != std::string_view::npos) {
      append(effects, line_effects(line.substr(bang + 1), call.context.nested()));
      continue;
    }
    std::string_view command = ed_command(line);
    if (command == "a" || command == "i" || command == "c") {
      text = true;
      continue;
    }
    // "w FILE", "W FILE", "wq FILE".
    if (!command.starts_with('w') && !command.starts_with('W')) continue;
    command.remove_prefix(command.starts_with("wq") ? 2 : 1);
    const std::size_t name = command.find_first_not_of(" \t");
    if (name != std::string_view::npos) {
      append(effects, rewritten(command.substr(name), EffectKind::kWrites,
                                EffectClass::kOutsidePath, call.name, call.context));
    }
  }
  return effects;
}

// True when one of `args` is one of the long `names`, or a cluster of short options holding one
// of `letters` before any of `value_letters`, whose value is the rest of the word (`-S.bak`).
bool has_any_option(std::span<const ShellWord> args, std::string_view letters,
                    std::span<const std::string_view> names, std::string_view value_letters = {}) {
  return std::any_of(args.begin(), args.end(), [&](const ShellWord& word) {
    const std::string_view arg = word.value;
    if (is_exactly_one_of(names, arg)) return true;
    if (arg.size() < 2 || arg[0] != '-' || arg[1] == '-') return false;
    const std::string_view cluster = arg.substr(1, arg.find_first_of(value_letters, 1));
    return cluster.find_first_of(letters) != std::string_view::npos;
  });
}

// `patch [ORIGINAL [PATCH]]` with its folder (-d), output (-o) and reject (-r) files; a dry run
// (`--dry-run`, BSD's `--check`) changes none.
Effects patch_effects(const ProgramCall& call) {
  const std::span<const ShellWord> args = call.args;
  constexpr std::array<std::string_view, 2> kDryRuns = {"--dry-run", "--check"};
  if (has_any_option(args, {}, kDryRuns)) return {};
  std::vector<ShellWord> written = all_option_values(args, 'd', kPatchWriteNames[0]);
  for (const ShellWord& word : all_option_values(args, 'o', kPatchWriteNames[1])) {
    written.push_back(word);
  }
  for (const ShellWord& word : all_option_values(args, 'r', kPatchWriteNames[2])) {
    written.push_back(word);
  }
  std::vector<const ShellWord*> files = pointers(written);
  const std::vector<const ShellWord*> given = operands(args, "pdDiorBFgVYzx");
  if (!given.empty()) files.push_back(given.front());
  return rewritten(files, EffectKind::kWrites, EffectClass::kOutsidePath, call.name, call.context);
}

// What a compressor does to its files: each removed (its content moved into the packed file), or
// read, and where their packed forms go.
Effects compressor_effects(const Compressor& row, const ProgramCall& call) {
  const std::span<const ShellWord> args = call.args;
  if (has_any_option(args, row.quiet, kQuietCompressorOptions, row.values)) return {};
  std::vector<const ShellWord*> files = operands(args, row.values, kCompressorValueNames);
  std::erase_if(files, [](const ShellWord* file) { return file->value == "-"; });
  std::vector<ShellWord> outputs = named_option_values(row.outputs, args);
  if (row.output_operand && files.size() == 2 && !has_option(args, 'm', "--multiple")) {
    outputs.push_back(*files.back());
    files.pop_back();
  }
  constexpr std::array<std::string_view, 1> kKeep = {"--keep"};
  constexpr std::array<std::string_view, 1> kRemove = {"--rm"};
  const bool removes =
      row.keeps ? has_any_option(args, {}, kRemove) : !has_any_option(args, "k", kKeep, row.values);
  Effects effects;
  if (removes) {
    const EffectKind kind = row.keeps ? EffectKind::kMoves : EffectKind::kReplaces;
    append(effects, rewritten(files, kind, EffectClass::kOutsidePath, call.name, call.context));
  }
  if (!outputs.empty()) {
    append(effects, rewritten(pointers(outputs), EffectKind::kWrites, EffectClass::kOutsidePath,
                              call.name, call.context));
  } else if (!removes) {
    append(effects, call.on_each(EffectKind::kWrites, files));  // beside each file
  }
  return effects;
}

// Formatters and converters that rewrite the files they are given: always, or with one of
// `in_place`; never with one of `read_only`.
struct RewritingTool {
  std::string_view name;
  std::span<const std::string_view> in_place;
  std::span<const std::string_view> read_only = {};
  bool expression_first = false;  // yq: the first operand is its expression
};

constexpr auto kDashI = std::to_array<std::string_view>({"-i", "--in-place", "--inplace"});
constexpr auto kDashW = std::to_array<std::string_view>({"-w", "--write"});
constexpr auto kBlackChecks =
    std::to_array<std::string_view>({"--check", "--diff", "--help", "--version"});
constexpr auto kIsortChecks = std::to_array<std::string_view>(
    {"--check", "--check-only", "-c", "--diff", "--help", "--version"});
constexpr auto kRustfmtChecks = std::to_array<std::string_view>({"--check", "--help", "--version"});
constexpr auto kDos2unixChecks =
    std::to_array<std::string_view>({"-i", "--info", "-n", "--newfile", "--help", "--version"});

constexpr auto kRewritingTools = std::to_array<RewritingTool>({
    {"clang-format", kDashI},
    {"autopep8", kDashI},
    {"yq", kDashI, {}, true},
    {"prettier", kDashW},
    {"gofmt", kDashW},
    {"goimports", kDashW},
    {"shfmt", kDashW},
    {"black", {}, kBlackChecks},
    {"isort", {}, kIsortChecks},
    {"rustfmt", {}, kRustfmtChecks},
    {"dos2unix", {}, kDos2unixChecks},
    {"unix2dos", {}, kDos2unixChecks},
});

bool has_any(std::span<const ShellWord> args, std::span<const std::string_view> options) {
  return std::any_of(args.begin(), args.end(), [&](const ShellWord& word) {
    const std::string_view arg = word.value;
    return std::any_of(options.begin(), options.end(), [&](std::string_view option) {
      return arg == option ||
             (option.starts_with("--") && arg.starts_with(std::string(option) + "="));
    });
  });
}

Effects rewriting_tool_effects(const RewritingTool& tool, const ProgramCall& call) {
  const std::span<const ShellWord> args = call.args;
  const bool in_place =
      !has_any(args, tool.read_only) && (tool.in_place.empty() || has_any(args, tool.in_place));
  std::vector<const ShellWord*> files = operands(args, "");
  if (tool.expression_first) {
    while (!files.empty() && (files.front()->value == "e" || files.front()->value == "eval" ||
                              files.front()->value == "ea" || files.front()->value == "eval-all")) {
      files.erase(files.begin());
    }
    if (!files.empty()) files.erase(files.begin());
  }
  if (!in_place) return call.on_each(EffectKind::kReads, files);
  return rewritten(files, EffectKind::kWrites, EffectClass::kOutsidePath, call.name, call.context);
}

// Tools that rewrite the binaries they are given in place, unless an output option (`strip -o
// OUT`) or operand (`objcopy IN OUT`) names the one file they write; objcopy also writes the
// files its `--dump-section NAME=FILE` options name.
struct BinaryRewriter {
  std::string_view name;
  std::string_view values;  // short options that take a value, so that its files are found
  std::span<const std::string_view> value_names;
  std::string_view outputs = {};
  bool output_operand = false;
};

constexpr auto kObjcopyValueNames = std::to_array<std::string_view>(
    {"--only-section", "--remove-section", "--keep-symbol", "--strip-symbol", "--add-section",
     "--dump-section", "--update-section", "--set-section-flags", "--rename-section",
     "--redefine-sym", "--add-gnu-debuglink", "--input-target", "--output-target", "--target"});

constexpr auto kBinaryRewriters = std::to_array<BinaryRewriter>({
    {"strip", "FIOKNRo", kObjcopyValueNames, "-o"},
    {"objcopy", "IOBjRKNGLWbiF", kObjcopyValueNames, {}, true},
});

// The row of `name`, cross tools (`arm-none-eabi-strip`, `llvm-objcopy`) under their own.
const BinaryRewriter* find_binary_rewriter(std::string_view name) {
  for (const BinaryRewriter& row : kBinaryRewriters) {
    if (name == row.name || (name.ends_with(row.name) && name.size() > row.name.size() &&
                             name[name.size() - row.name.size() - 1] == '-')) {
      return &row;
    }
  }
  return nullptr;
}

Effects binary_rewriter_effects(const BinaryRewriter& row, const ProgramCall& call) {
  const std::span<const ShellWord> args = call.args;
  std::vector<const ShellWord*> files = operands(args, row.values, row.value_names);
  std::vector<ShellWord> outputs = named_option_values(row.outputs, args);
  const bool in_place = row.output_operand ? files.size() < 2 : outputs.empty();
  if (row.output_operand && files.size() >= 2) outputs.push_back(*files[1]);
  if (in_place) {
    for (const ShellWord* file : files) outputs.push_back(*file);
  }
  for (const ShellWord& section : named_option_values("--dump-section", args)) {
    const std::size_t equals = section.value.find('=');
    if (equals == std::string::npos) continue;
    outputs.push_back({section.raw, section.value.substr(equals + 1), section.expands});
  }
  return rewritten(pointers(outputs), EffectKind::kWrites, EffectClass::kOutsidePath, call.name,
                   call.context);
}

// The pieces a splitter writes: at each of `prefixes`, else in the folder it works in.
Effects pieces_effects(const ProgramCall& call, const std::vector<ShellWord>& prefixes) {
  if (prefixes.empty()) {
    return {path_effect(EffectKind::kWrites, {call.context.folder, true}, EffectClass::kOutsidePath,
                        call.words())};
  }
  return call.on_each(EffectKind::kWrites, prefixes);
}

// `split [FILE [PREFIX]]` writes its pieces at PREFIX and hands each to its `--filter` command
// line.
Effects split_effects(const ProgramCall& call) {
  constexpr auto kValueNames = std::to_array<std::string_view>(
      {"--bytes", "--line-bytes", "--lines", "--number", "--suffix-length", "--separator",
       "--additional-suffix", "--filter"});
  const std::vector<const ShellWord*> files = operands(call.args, "abClnt", kValueNames);
  std::vector<ShellWord> prefixes;
  if (files.size() >= 2) prefixes.push_back(*files[1]);
  Effects effects = pieces_effects(call, prefixes);
  const CheckContext nested = call.context.nested();
  for (const ShellWord& filter : named_option_values("--filter", call.args)) {
    append(effects, line_effects(filter.value, nested));
  }
  return effects;
}

// `csplit FILE PATTERN…` writes its pieces at its -f prefix.
Effects csplit_effects(const ProgramCall& call) {
  return pieces_effects(call, named_option_values("-f --prefix", call.args));
}

// `exiftool` reads the tags of its files, but writes them with a tag assignment (`-Artist=…`,
// `-all=`, `-DateTimeOriginal<FileModifyDate`) or one of its writing options: in place, into
// its -o file, or beside them (`-w EXT`).
Effects exiftool_effects(const ProgramCall& call) {
  constexpr std::string_view kValues =
      "-o -w -W -geotag -tagsfromfile -ext -x -if -p -charset -d -lang -api -userparam "
      "-fileorder -srcfile -sep -c -@ -config";
  constexpr std::string_view kWriting =
      "-overwrite_original -overwrite_original_in_place -delete_original -delete_original! "
      "-restore_original -geotag -tagsfromfile -w -w! -w+ -o";
  bool writes = false;
  std::vector<ShellWord> outputs;
  std::vector<const ShellWord*> files;
  const std::span<const ShellWord> args = call.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string option = text::to_ascii_lower(args[i].value);  // -W is -w, -TagsFromFile …
    if (!option.starts_with('-') || option.size() < 2) {
      files.push_back(&args[i]);
      continue;
    }
    const bool assigns = option.find_first_of("=<") != std::string::npos;
    writes = writes || assigns || names_one(kWriting, option);
    if (!assigns && names_one(kValues, option) && i + 1 < args.size()) {
      if (option == "-o") outputs.push_back(args[i + 1]);
      ++i;
    }
  }
  if (!writes) return {};
  if (!outputs.empty()) files = pointers(outputs);
  return rewritten(files, EffectKind::kWrites, EffectClass::kOutsidePath, call.name, call.context);
}

// `scp SOURCE… DESTINATION`: a destination on this machine is replaced.
Effects scp_effects(const ProgramCall& call) {
  const std::vector<const ShellWord*> files = operands(call.args, "cFiJlLoPS");
  if (files.size() < 2 || names_another_host(files.back()->value)) return {};
  return rewritten(std::vector{files.back()}, EffectKind::kWrites, EffectClass::kOutsidePath,
                   call.name, call.context);
}

}  // namespace

namespace {

// What `call` rewrites; none for a program that is not one of these.
std::optional<Effects> rewrite_effects(const ProgramCall& call) {
  const std::string_view name = call.lower_name;
  const std::span<const ShellWord> args = call.args;
  CheckContext& context = call.context;
  const auto rewrites = [&](std::span<const ShellWord* const> files, EffectKind kind) {
    return rewritten(files, kind, EffectClass::kOutsidePath, call.name, context);
  };
  if (name == "patch") return patch_effects(call);
  if (name == "sort" || name == "shuf" || name == "iconv") {
    return rewrites(pointers(all_option_values(args, 'o', "--output")), EffectKind::kWrites);
  }
  if (name == "uniq") {
    const std::vector<const ShellWord*> files = operands(args, "fsw");
    if (files.size() < 2) return Effects{};
    return rewrites(std::span(files).subspan(1, 1), EffectKind::kWrites);
  }
  for (const Compressor& row : kCompressors) {
    if (names_one(row.names, name)) return compressor_effects(row, call);
  }
  if (const BinaryRewriter* row = find_binary_rewriter(name)) {
    return binary_rewriter_effects(*row, call);
  }
  if (name == "split") return split_effects(call);
  if (name == "csplit") return csplit_effects(call);
  if (name == "exiftool") return exiftool_effects(call);
  for (const RewritingTool& tool : kRewritingTools) {
    if (tool.name == name) return rewriting_tool_effects(tool, call);
  }
  if (name == "fallocate") return rewrites(operands(args, "ol"), EffectKind::kWrites);
  if (name == "scp") return scp_effects(call);
  if (name == "openssl") return rewrites(option_values(args, '\0', "-out"), EffectKind::kWrites);
  return std::nullopt;
}

}  // namespace

Report in_place_edit_effects(const ProgramCall& call) {
  const std::string_view name = call.lower_name;
  if (name == "sed" || name == "gsed") return known(sed_effects(call));
  if (name == "ed" || name == "red") return known(ed_effects(call));
  std::optional<Effects> effects = rewrite_effects(call);
  if (!effects) return not_known();
  return known(std::move(*effects));
}

}  // namespace quenlow::services::command_safety
