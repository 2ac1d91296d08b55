// Programs that rewrite the files they are given, or write files their options name: sed -i and
// sed's own `w` commands, ed, patch, sort -o, uniq's output, the compressors that replace their
// files, formatters and converters working in place, fallocate, scp onto this machine and
// openssl -out. Each asks when such a file lies outside the working folder; the files are noted
// as written with content unknown.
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

// Compressors that replace each file with its packed or unpacked form unless told to keep it.
constexpr std::array<std::string_view, 11> kReplacingCompressors = {
    "gzip", "gunzip", "bzip2",    "bunzip2",    "xz",  "unxz",
    "lzma", "unlzma", "compress", "uncompress", "lzip"};
constexpr std::array<std::string_view, 6> kKeepingOptions = {"--stdout", "--to-stdout", "--keep",
                                                             "--list",   "--test",      "--help"};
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

// The scripts of a sed call, and whether it edits its files in place (`-i`, `-i.bak`, `-ni`,
// `--in-place`); `files` are its operands past the script.
struct SedCall {
  std::vector<std::string> scripts;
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
    } else if (arg == "-f" || arg == "--file" || arg.starts_with("--file=")) {
      call.scripts.emplace_back();  // a script file: read by sed, not by us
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
        call.scripts.emplace_back();
      }
    }
  }
  call.files = operands(args, "efl");
  if (call.scripts.empty() && !call.files.empty()) {
    call.scripts.push_back(call.files.front()->value);
    call.files.erase(call.files.begin());
  }
  return call;
}

// sed's scripts, and for `-i` its files, which keep what they held with the scripts' text put
// in (a script the line then runs is judged by that text); without `-i` it reads them.
Effects sed_effects(const ProgramCall& call) {
  CheckContext& context = call.context;
  const SedCall sed = read_sed_call(call.args);
  std::optional<std::string> inserted = std::string();
  Effects effects;
  for (const std::string& script : sed.scripts) {
    if (script.empty()) inserted.reset();  // a script file, which the line does not show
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

// `patch [ORIGINAL [PATCH]]` with its folder (-d), output (-o) and reject (-r) files.
Effects patch_effects(const ProgramCall& call) {
  const std::span<const ShellWord> args = call.args;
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

bool keeps_its_files(std::span<const ShellWord> args, std::string_view keeping_letters) {
  return std::any_of(args.begin(), args.end(), [&](const ShellWord& word) {
    const std::string_view arg = word.value;
    if (is_exactly_one_of(kKeepingOptions, arg)) return true;
    return arg.size() > 1 && arg[0] == '-' && arg[1] != '-' &&
           arg.find_first_of(keeping_letters, 1) != std::string_view::npos;
  });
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
  const std::string name = text::to_ascii_lower(call.name);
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
  if (is_exactly_one_of(kReplacingCompressors, name)) {
    if (keeps_its_files(args, "ckltLh")) return Effects{};
    return rewrites(operands(args, "ST"), EffectKind::kReplaces);
  }
  if (name == "zstd" || name == "unzstd" || name == "lz4") {
    const bool removes = std::any_of(args.begin(), args.end(),
                                     [](const ShellWord& word) { return word.value == "--rm"; });
    if (!removes) return Effects{};
    return rewrites(operands(args, "oD"), EffectKind::kReplaces);
  }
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
  const std::string name = text::to_ascii_lower(call.name);
  if (name == "sed" || name == "gsed") return known(sed_effects(call));
  if (name == "ed" || name == "red") return known(ed_effects(call));
  std::optional<Effects> effects = rewrite_effects(call);
  if (!effects) return not_known();
  return known(std::move(*effects));
}

}  // namespace quenlow::services::command_safety
