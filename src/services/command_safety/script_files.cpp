// Scripts a line writes and runs in one go (`printf … > x.sh && sh x.sh`, `cat <<EOF > x.py …
// python3 x.py`): the files its commands write, with what they hold when the line shows it, and
// the verdict on running one of them, which is that on its content; content the line does not
// show asks.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "services/command_safety/command_check.h"
#include "services/command_safety/policy.h"

namespace quenlow::services::command_safety {
namespace {

// The program a "#!" line names: its file name, past `env` and its options and assignments.
std::string_view shebang_program(std::string_view text) {
  const std::string_view line = text.substr(2, text.find('\n') - 2);
  std::vector<std::string_view> words;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t start = line.find_first_not_of(" \t", i);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
    words.push_back(line.substr(start, end - start));
    i = end;
  }
  std::size_t i = 0;
  if (i < words.size() && program_name(words[i]) == "env") {
    ++i;
    while (i < words.size() &&
           (words[i].starts_with('-') || words[i].find('=') != std::string_view::npos)) {
      i += words[i] == "-u" ? 2 : 1;
    }
  }
  return i < words.size() ? program_name(words[i]) : std::string_view();
}

}  // namespace

void note_written_file(const std::optional<std::filesystem::path>& path,
                       std::optional<std::string> text, WriteMode mode, CheckContext& context) {
  if (!path) return;
  WrittenFiles& files = *context.written;
  if (mode == WriteMode::kReplace) {
    context.amended->erase(*path);
    files[*path] = std::move(text);
    return;
  }
  const auto earlier = files.find(*path);
  if (earlier == files.end()) {
    note_amended_file(*path, std::move(text), context);
  } else if (!earlier->second || !text) {
    earlier->second = std::nullopt;
  } else {
    *earlier->second += *text;  // still only what the line added, when it is amended
  }
}

void note_amended_file(const std::filesystem::path& path, std::optional<std::string> added,
                       CheckContext& context) {
  WrittenFiles& files = *context.written;
  // What a file of the working folder held before runs unasked on its own, so running it after
  // the line changed it is judged by what the line added. What a file anywhere else held is not
  // known, nor what a change to a file the line wrote makes of it.
  if (files.contains(path) || lands_outside({path}, EffectKind::kRuns, context.place)) {
    added.reset();
  } else {
    context.amended->insert(path);
  }
  files[path] = std::move(added);
}

void note_copied_file(const ShellWord& source, const std::filesystem::path& path,
                      CheckContext& context) {
  const std::optional<std::filesystem::path> from = resolved_path(source, context);
  const auto written = from ? context.written->find(*from) : context.written->end();
  if (written != context.written->end()) {
    const bool amended = context.amended->contains(*from);
    note_written_file(path, written->second, WriteMode::kReplace, context);
    if (amended) context.amended->insert(path);
  } else if (!source.expands && from && !lands_outside({from}, EffectKind::kRuns, context.place)) {
    context.written->erase(path);
    context.amended->erase(path);
  } else {
    note_written_file(path, std::nullopt, WriteMode::kReplace, context);
  }
}

Effects rewritten(std::span<const ShellWord* const> files, EffectKind kind, EffectClass reason,
                  std::string_view name, CheckContext& context) {
  Effects effects;
  for (const ShellWord* file : files) {
    const std::optional<std::filesystem::path> path = resolved_path(*file, context);
    note_written_file(path, std::nullopt, WriteMode::kReplace, context);
    effects.push_back(path_effect(kind, {path, true}, reason, std::string(name) + " " + file->raw));
  }
  return effects;
}

Effects rewritten(std::string_view path, EffectKind kind, EffectClass reason, std::string_view name,
                  CheckContext& context) {
  const std::optional<std::filesystem::path> resolved = resolved_path(path, context);
  note_written_file(resolved, std::nullopt, WriteMode::kReplace, context);
  return {path_effect(kind, {resolved, true}, reason, std::string(name) + " " + std::string(path))};
}

std::optional<std::optional<std::string>> written_text(const ShellWord& file,
                                                       const CheckContext& context) {
  const std::optional<std::filesystem::path> path = resolved_path(file, context);
  if (!path) return std::nullopt;
  const auto found = context.written->find(*path);
  if (found == context.written->end()) return std::nullopt;
  return found->second;
}

std::optional<Effects> written_script_effects(const ShellWord& file, const ScriptJudge& judge,
                                              const CheckContext& context, AddedText added) {
  // A script named by an expansion may be one of the files the line wrote.
  if (file.expands && !context.written->empty()) {
    return Effects{effect(EffectKind::kRunsUnseen, EffectClass::kUnknownCode, file.raw)};
  }
  const std::optional<std::filesystem::path> path = resolved_path(file, context);
  if (!path) return std::nullopt;
  return written_file_effects(*path, file.raw, judge, context, added);
}

std::optional<Effects> written_file_effects(const std::filesystem::path& path,
                                            std::string_view shown, const ScriptJudge& judge,
                                            const CheckContext& context, AddedText added) {
  const auto found = context.written->find(path);
  if (found == context.written->end()) return std::nullopt;
  const bool unseen =
      !found->second || (added == AddedText::kNotKnown && context.amended->contains(path));
  if (unseen) {
    return Effects{effect(EffectKind::kRunsUnseen, EffectClass::kUnknownCode, std::string(shown))};
  }
  return judge(*found->second);
}

namespace {

// The scripts that set up a shell's environment, by the end of their path: rc files, version
// managers, tool-chains and virtual environments.
constexpr auto kEnvironmentScripts = std::to_array<std::string_view>({
    "/.bashrc",      "/.bash_profile",  "/.profile",         "/.zshrc",     "/.zprofile",
    "/.zshenv",      "/etc/profile",    "/etc/os-release",   "/nvm.sh",     "/.cargo/env",
    "/conda.sh",     "/sdkman-init.sh", "/.rvm/scripts/rvm", "/asdf.sh",    "/bin/activate",
    "/emsdk_env.sh", "/setvars.sh",     "/setup.bash",       "/.ghcup/env", "/.local/bin/env",
});

bool is_environment_script(const ShellWord& file) {
  const std::string path = "/" + file.value;
  return std::any_of(kEnvironmentScripts.begin(), kEnvironmentScripts.end(),
                     [&](std::string_view end) { return path.ends_with(end); });
}

}  // namespace

// True when `path` lies in a scratch folder, where anybody may have put a file: writing there
// lands outside no one's work, running from there runs nobody's known code.
bool in_scratch_folder(const std::optional<std::filesystem::path>& path,
                       const CheckContext& context) {
  return path && lands_outside({path}, EffectKind::kRuns, context.place) &&
         !lands_outside({path}, EffectKind::kWrites, context.place);
}

std::optional<Effect> script_run_effect(const ShellWord& file, ScriptRun run,
                                        const CheckContext& context) {
  if (written_text(file, context)) return std::nullopt;
  const Spot spot = spot_of(file, context);
  const bool sets_up = run == ScriptRun::kSourced && is_environment_script(file) &&
                       !in_scratch_folder(spot.path, context);
  return path_effect(sets_up ? EffectKind::kReads : EffectKind::kRuns, spot,
                     EffectClass::kUnknownCode, file.raw);
}

namespace {

// Where installed programs live: the system's folders, a folder named bin, and the hidden tool
// folders of a home (~/.local, ~/.cargo, ~/.nvm, …).
constexpr auto kProgramFolders = std::to_array<std::string_view>(
    {"/usr/", "/bin/", "/sbin/", "/lib/", "/lib64/", "/opt/", "/snap/", "/nix/", "/Applications/",
     "/Library/", "/System/", "/home/linuxbrew/"});

bool is_installed_program(const std::optional<std::filesystem::path>& path, std::string_view raw) {
  if (path) {
    const std::string text = path->string();
    const std::string folder = path->parent_path().filename().string();
    return folder == "bin" || folder == "sbin" ||
           std::any_of(kProgramFolders.begin(), kProgramFolders.end(),
                       [&](std::string_view prefix) { return text.starts_with(prefix); });
  }
  for (const std::string_view home : {"~/", "$HOME/", "${HOME}/", "\"$HOME\"/", "\"$HOME/"}) {
    if (!raw.starts_with(home)) continue;
    const std::string_view rest = raw.substr(home.size());
    return rest.starts_with("bin/") || rest.starts_with("go/bin/") || rest.starts_with('.');
  }
  return false;
}

}  // namespace

std::optional<Effect> program_run_effect(const ShellWord& word, const CheckContext& context) {
  if (word.value.find('/') == std::string::npos || written_text(word, context)) return std::nullopt;
  const Spot spot = spot_of(word, context);
  const bool climbs =
      spot.path && spot.path->is_relative() && !spot.path->empty() && *spot.path->begin() == "..";
  if (!in_scratch_folder(spot.path, context) && !climbs &&
      is_installed_program(spot.path, word.raw)) {
    return std::nullopt;
  }
  return path_effect(EffectKind::kRuns, spot, EffectClass::kUnknownCode, word.raw);
}

Effects script_effects(std::string_view text, CheckContext& context) {
  if (!text.starts_with("#!")) return line_effects(text, context.nested());
  const std::string_view program = shebang_program(text);
  if (is_posix_shell(program)) return line_effects(text, context.nested());
  CheckContext nested = context.nested();
  // A program that is neither a shell nor an interpreter we read is not known.
  std::optional<Effects> effects = interpreter_code_effects(program, text, nested);
  if (!effects) {
    return {effect(EffectKind::kRunsUnseen, EffectClass::kUnknownCode,
                   std::string(text.substr(0, text.find('\n'))))};
  }
  return std::move(*effects);
}

}  // namespace quenlow::services::command_safety
