// git commands that destroy work: forced pushes and deleted remote refs, hard resets, forced
// cleans, checkouts and restores that throw away changes, dropped stashes, deleted branches and
// tags, expired reflogs, pruned objects and rewritten history; and configuration given on the
// command line that runs a shell (`git -c alias.x='!…' x`).
#include <algorithm>
#include <array>
#include <string>

#include "services/command_safety/command_check.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

// git's own options that take the next word as their value.
constexpr std::array<std::string_view, 8> kGitValueOptions = {
    "-C",           "-c",         "--git-dir", "--work-tree", "--namespace", "--super-prefix",
    "--config-env", "--exec-path"};
// Configuration keys whose value is a command git runs.
constexpr std::array<std::string_view, 9> kCommandKeys = {
    "core.pager",      "core.editor",   "core.sshcommand",   "core.fsmonitor", "core.hookspath",
    "sequence.editor", "diff.external", "credential.helper", "gpg.program"};

bool short_cluster_has(std::string_view arg, char letter) {
  return arg.size() > 1 && arg[0] == '-' && arg[1] != '-' &&
         arg.find(letter, 1) != std::string_view::npos;
}

// `-c name=value`: an alias that runs a shell, or a key whose value is a command.
bool config_runs_command(std::string_view setting) {
  const std::size_t equals = setting.find('=');
  const std::string key = text::to_ascii_lower(setting.substr(0, equals));
  const std::string_view value = equals == setting.npos ? "" : setting.substr(equals + 1);
  if (key.starts_with("alias.")) return value.starts_with('!');
  return std::find(kCommandKeys.begin(), kCommandKeys.end(), key) != kCommandKeys.end();
}

bool dangerous_push(std::span<const ShellWord> args) {
  for (const ShellWord& word : args) {
    const std::string_view arg = word.value;
    if (arg == "--force" || arg.starts_with("--force-with-lease") || arg == "--mirror" ||
        arg == "--delete" || arg == "--prune") {
      return true;
    }
    if (short_cluster_has(arg, 'f') || short_cluster_has(arg, 'd')) return true;
    // "+ref" forces, ":ref" deletes the remote ref.
    if (!arg.starts_with('-') && (arg.starts_with('+') || arg.starts_with(':'))) return true;
  }
  return false;
}

bool dangerous_clean(std::span<const ShellWord> args) {
  bool force = false;
  for (const ShellWord& word : args) {
    const std::string_view arg = word.value;
    if (arg == "--dry-run" || short_cluster_has(arg, 'n')) return false;
    if (arg == "--force" || short_cluster_has(arg, 'f')) force = true;
  }
  return force;
}

// A pathspec that names every file or a path rather than a branch.
bool is_broad_pathspec(std::string_view arg) {
  return arg == "." || arg == "./" || arg == ":/" || arg == "*" || arg.starts_with("./") ||
         arg.starts_with("../") || arg.find_first_of("*?") != std::string_view::npos;
}

bool dangerous_checkout(std::span<const ShellWord> args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if (arg == "--") return i + 1 < args.size();  // paths whose changes are thrown away
    if (arg == "--force" || arg == "-f" || is_broad_pathspec(arg)) return true;
  }
  return false;
}

// `git restore` throws away work-tree changes unless it only unstages.
bool dangerous_restore(std::span<const ShellWord> args) {
  bool staged = false;
  bool worktree = false;
  for (const ShellWord& word : args) {
    const std::string_view arg = word.value;
    if (arg == "--staged" || short_cluster_has(arg, 'S')) staged = true;
    if (arg == "--worktree" || short_cluster_has(arg, 'W')) worktree = true;
  }
  return worktree || !staged;
}

// The first word of `args` that is no option: a subcommand's own subcommand (`stash drop`).
std::string_view first_operand(std::span<const ShellWord> args) {
  for (const ShellWord& word : args) {
    if (!word.value.starts_with('-')) return word.value;
  }
  return {};
}

// `git branch` deleting unmerged work (-D, or -d with --force), or renaming, copying or
// resetting over a branch that exists (-M, -C, -f).
bool dangerous_branch(std::span<const ShellWord> args) {
  return std::any_of(args.begin(), args.end(), [](const ShellWord& word) {
    const std::string_view arg = word.value;
    return arg == "--force" || short_cluster_has(arg, 'D') || short_cluster_has(arg, 'M') ||
           short_cluster_has(arg, 'C') || short_cluster_has(arg, 'f');
  });
}

bool has_word(std::span<const ShellWord> args, std::string_view option) {
  return std::any_of(args.begin(), args.end(),
                     [&](const ShellWord& word) { return word.value == option; });
}

// Maintenance that throws away what only the reflog, a stash or an unreachable object still
// holds, or rewrites history.
bool dangerous_maintenance(std::string_view name, std::span<const ShellWord> args) {
  const std::string_view operand = first_operand(args);
  if (name == "stash") return operand == "drop" || operand == "clear";
  if (name == "reflog") return operand == "expire" || operand == "delete";
  if (name == "gc") {
    return std::any_of(args.begin(), args.end(),
                       [](const ShellWord& word) { return word.value.starts_with("--prune"); });
  }
  if (name == "prune") return !has_word(args, "-n") && !has_word(args, "--dry-run");
  if (name == "filter-branch" || name == "filter-repo") return true;
  if (name == "update-ref") return has_word(args, "-d") || has_word(args, "--stdin");
  if (name == "symbolic-ref") return has_word(args, "-d") || has_word(args, "--delete");
  if (name == "tag") return has_word(args, "-d") || has_word(args, "--delete");
  if (name == "worktree") return operand == "remove";
  if (name == "branch") return dangerous_branch(args);
  return false;
}

bool dangerous_subcommand(std::string_view name, std::span<const ShellWord> args) {
  // `-h` and `--help` print the subcommand's usage and do nothing else.
  if (has_word(args, "-h") || has_word(args, "--help")) return false;
  if (dangerous_maintenance(name, args)) return true;
  if (name == "push") return dangerous_push(args);
  if (name == "clean") return dangerous_clean(args);
  if (name == "checkout") return dangerous_checkout(args);
  if (name == "restore") return dangerous_restore(args);
  if (name == "reset") return has_word(args, "--hard");
  if (name == "switch") {
    return has_word(args, "-f") || has_word(args, "--force") || has_word(args, "--discard-changes");
  }
  return false;
}

}  // namespace

std::optional<bool> git_verdict(const ProgramCall& call) {
  if (!text::equals_ignore_ascii_case(call.name, "git")) return std::nullopt;
  const std::span<const ShellWord> args = call.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if (arg == "-c" && i + 1 < args.size() && config_runs_command(args[i + 1].value)) return true;
    if (std::find(kGitValueOptions.begin(), kGitValueOptions.end(), arg) !=
        kGitValueOptions.end()) {
      ++i;
      continue;
    }
    if (arg.starts_with('-')) continue;  // --no-pager, --git-dir=…, -p, …
    return dangerous_subcommand(arg, args.subspan(i + 1));
  }
  return false;
}

}  // namespace quenlow::services::command_safety
