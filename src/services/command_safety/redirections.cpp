// What a command's redirections do: `<` reads its file, `>`, `>|`, `&>` and `<>` write theirs,
// `>>` and `&>>` add to theirs. An append to a file that configures the machine or lets others in
// changes the system; one to a file every later shell runs hands that text on to those shells,
// and is judged by it. Every file written is noted with the command's known output, so that a
// script the line writes and then runs is judged by what it holds.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "services/command_safety/command_check.h"
#include "services/command_safety/policy.h"

namespace quenlow::services::command_safety {
namespace {

// `<>` opens its file for reading and writing in place (a connection under /dev/tcp is no file).
bool writes_file(const Redirection& r) {
  const bool in_place = r.op == "<>" && !r.target.value.starts_with("/dev/tcp/") &&
                        !r.target.value.starts_with("/dev/udp/");
  return in_place || r.op == ">" || r.op == ">|" || r.op == "&>" || r.op == ">>" || r.op == "&>>" ||
         (r.op == ">&" && r.target.value != "-" &&
          r.target.value.find_first_not_of("0123456789") != std::string::npos);
}

bool appends(const Redirection& r) {
  return r.op == ">>" || r.op == "&>>";
}

// The words of a redirection's effect: the command's, then the redirection.
std::string redirection_words(const ShellCommand& command, const Redirection& r) {
  std::string words = join_raw(command.words);
  if (!words.empty()) words += ' ';
  return words + r.op + " " + r.target.raw;
}

// Folders whose files configure or are the machine: its settings, programs, devices, and the
// spools its schedulers run from.
constexpr auto kSystemFolders = std::to_array<std::string_view>(
    {"/etc", "/boot", "/proc", "/sys", "/usr", "/bin", "/sbin", "/lib", "/lib64", "/dev",
     "/var/spool", "/var/lib", "/Library", "/System", "/private/etc"});
// Files every later shell or login runs or reads, by the end of their path.
constexpr auto kStartupFiles = std::to_array<std::string_view>(
    {"/.bashrc", "/.bash_profile", "/.bash_login", "/.bash_logout", "/.profile", "/.zshrc",
     "/.zprofile", "/.zshenv", "/.zlogin", "/.ssh/rc", "/.config/fish/config.fish", "/.xinitrc",
     "/.xprofile"});
// Files that let others in (keys and hosts trusted for logins, stored passwords) and the
// settings of the user's tools, which may name programs they run or places they trust.
constexpr auto kAccessFiles = std::to_array<std::string_view>({"/.ssh/authorized_keys",
                                                               "/.ssh/authorized_keys2",
                                                               "/.ssh/config",
                                                               "/.ssh/known_hosts",
                                                               "/.netrc",
                                                               "/.pgpass",
                                                               "/.rhosts",
                                                               "/.shosts",
                                                               "/.gitconfig",
                                                               "/.config/git/config",
                                                               "/.npmrc",
                                                               "/.yarnrc",
                                                               "/.pypirc",
                                                               "/.pip/pip.conf",
                                                               "/.config/pip/pip.conf",
                                                               "/.cargo/config",
                                                               "/.cargo/config.toml",
                                                               "/.kube/config",
                                                               "/.docker/config.json",
                                                               "/.aws/config",
                                                               "/.aws/credentials"});

bool ends_with_one_of(std::span<const std::string_view> endings, std::string_view path) {
  return std::any_of(endings.begin(), endings.end(),
                     [&](std::string_view ending) { return path.ends_with(ending); });
}

}  // namespace

Effects append_effects(const ShellWord& target, const std::optional<std::string>& text,
                       std::string words, const CheckContext& context) {
  const Spot spot = spot_of(target, context);
  const std::string spelled = "/" + (spot.path ? spot.path->string() : target.value);
  const bool system =
      spot.path &&
      std::any_of(kSystemFolders.begin(), kSystemFolders.end(), [&](std::string_view folder) {
        return spelled.starts_with("/" + std::string(folder) + "/");
      });
  if (system || ends_with_one_of(kAccessFiles, spelled)) {
    return {path_effect(EffectKind::kAppends, spot, EffectClass::kSystem, std::move(words))};
  }
  // What is added to a shell's start-up file outside runs in every later shell.
  Effects effects;
  if (ends_with_one_of(kStartupFiles, spelled) &&
      lands_outside(spot, EffectKind::kAppends, context.place)) {
    if (!text || target.expands) {
      effects.push_back(
          path_effect(EffectKind::kAppends, spot, EffectClass::kHandedOn, std::move(words)));
      return effects;
    }
    effects = line_effects(*text, context.nested());
  }
  effects.push_back(
      path_effect(EffectKind::kAppends, spot, EffectClass::kOutsidePath, std::move(words)));
  return effects;
}

Effects replacing_redirections(const ShellCommand& command, const CheckContext& context) {
  Effects effects;
  for (const Redirection& r : command.redirections) {
    if (!writes_file(r) || appends(r)) continue;
    effects.push_back(path_effect(EffectKind::kWrites, spot_of(r.target, context),
                                  EffectClass::kOutsidePath, redirection_words(command, r)));
  }
  return effects;
}

Effects other_redirections(const ShellCommand& command, const CheckContext& context) {
  Effects effects;
  for (const Redirection& r : command.redirections) {
    if (r.op == "<") {
      effects.push_back(path_effect(EffectKind::kReads, spot_of(r.target, context),
                                    EffectClass::kOutsidePath, redirection_words(command, r)));
    } else if (writes_file(r) && appends(r)) {
      append(effects,
             append_effects(r.target, context.output, redirection_words(command, r), context));
    }
  }
  return effects;
}

void note_redirected_writes(const ShellCommand& command, CheckContext& context) {
  for (const Redirection& r : command.redirections) {
    if (!writes_file(r)) continue;
    note_written_file(resolved_path(r.target, context), context.output,
                      appends(r) ? WriteMode::kAppend : WriteMode::kReplace, context);
  }
}

}  // namespace quenlow::services::command_safety
