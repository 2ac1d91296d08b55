// git commands that destroy work: forced pushes and deleted remote refs, hard resets, forced
// cleans, checkouts and restores that throw away changes, dropped stashes, deleted branches and
// tags, expired reflogs, pruned objects and rewritten history; files removed or overwritten
// (`rm -f`, `read-tree -u --reset`, `checkout-index -f`); the working tree of a repository
// outside the working folder rewritten (`git -C ../other pull`, `apply`, `am`, `rm`, `stash`);
// and settings that make git run a program (`-c core.pager=…`, `git config alias.x '!…'`
// followed by any git command, a .git/config or hook the line wrote), commands handed to
// `submodule foreach`, `bisect run` and `rebase --exec` or as option values (`--upload-pack`,
// `difftool -x`), and variables of the line that make git run a program (`GIT_PAGER=…`,
// `GIT_SSH_COMMAND=…`, `GIT_CONFIG_KEY_0=core.pager`); git's long options in any abbreviation.
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <string>

#include "services/command_safety/command_check.h"
#include "services/command_safety/option_words.h"
#include "services/command_safety/policy.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

// git's own options that take the next word as their value.
constexpr std::array<std::string_view, 8> kGitValueOptions = {
    "-C",           "-c",         "--git-dir", "--work-tree", "--namespace", "--super-prefix",
    "--config-env", "--exec-path"};
// Configuration keys whose value is a command git runs, or that make git read settings or run
// hooks from elsewhere.
constexpr auto kCommandKeys = std::to_array<std::string_view>({"core.pager",
                                                               "core.editor",
                                                               "core.sshcommand",
                                                               "core.fsmonitor",
                                                               "core.hookspath",
                                                               "core.askpass",
                                                               "core.gitproxy",
                                                               "core.alternaterefscommand",
                                                               "core.worktree",
                                                               "sequence.editor",
                                                               "diff.external",
                                                               "credential.helper",
                                                               "gpg.program",
                                                               "init.templatedir",
                                                               "uploadpack.packobjectshook",
                                                               "include.path",
                                                               "web.browser",
                                                               "interactive.difffilter",
                                                               "sendemail.smtpserver",
                                                               "sendemail.sendmailcmd",
                                                               "protocol.allow"});

// The names of a blank-separated list.
std::vector<std::string_view> split_names(std::string_view names) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t end = std::min(names.find(' ', at), names.size());
    out.push_back(names.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The long options of the subcommands the checks read, in full: git takes any prefix that is
// one option's alone (`git reset --har`, `git clean --forc`), which is read as that option.
constexpr std::string_view kPushOptions =
    "--all --branches --mirror --delete --tags --dry-run --porcelain --force --force-with-lease "
    "--force-if-includes --recurse-submodules --thin --receive-pack --exec --set-upstream "
    "--progress --prune --no-verify --verify --follow-tags --signed --atomic --push-option --ipv4 "
    "--ipv6 --repo --quiet --verbose";
constexpr std::string_view kResetOptions =
    "--hard --soft --mixed --merge --keep --quiet --patch --intent-to-add --no-refresh --refresh "
    "--pathspec-from-file --pathspec-file-nul --recurse-submodules";
constexpr std::string_view kCleanOptions = "--force --dry-run --quiet --interactive --exclude";
constexpr std::string_view kCheckoutOptions =
    "--force --quiet --progress --detach --track --no-track --guess --orphan --merge --conflict "
    "--patch --overlay --ours --theirs --recurse-submodules --ignore-skip-worktree-bits "
    "--ignore-other-worktrees --overwrite-ignore --pathspec-from-file";
constexpr std::string_view kSwitchOptions =
    "--create --force-create --detach --guess --force --discard-changes --merge --conflict --quiet "
    "--progress --track --orphan --ignore-other-worktrees --recurse-submodules";
constexpr std::string_view kRestoreOptions =
    "--source --patch --worktree --staged --quiet --progress --ours --theirs --merge --conflict "
    "--ignore-unmerged --ignore-skip-worktree-bits --recurse-submodules --overlay "
    "--pathspec-from-file";
constexpr std::string_view kRmOptions =
    "--force --dry-run --cached --ignore-unmatch --sparse --quiet --pathspec-from-file";
constexpr std::string_view kBranchOptions =
    "--delete --force --move --copy --list --all --remotes --verbose --quiet --track --no-track "
    "--set-upstream-to --unset-upstream --color --contains --merged --no-merged --column --sort "
    "--points-at --format --show-current --edit-description --create-reflog --ignore-case --abbrev "
    "--recurse-submodules";
constexpr std::string_view kReadTreeOptions =
    "--reset --prefix --index-output --trivial --aggressive --dry-run --empty --quiet "
    "--exclude-per-directory --no-sparse-checkout --recurse-submodules";
constexpr std::string_view kCheckoutIndexOptions =
    "--force --all --index --quiet --no-create --prefix --stage --temp --stdin "
    "--ignore-skip-worktree-bits";
constexpr std::string_view kGcOptions =
    "--prune --no-prune --aggressive --auto --quiet --force --keep-largest-pack --cruft --detach";
constexpr std::string_view kReflogOptions =
    "--expire --expire-unreachable --rewrite --updateref --stale-fix --dry-run --verbose --all "
    "--single-worktree";
constexpr std::string_view kApplyOptions =
    "--check --stat --numstat --summary --index --cached --intent-to-add --3way "
    "--build-fake-ancestor --reverse --reject --unidiff-zero --apply --no-add --exclude --include "
    "--ignore-space-change --ignore-whitespace --whitespace --inaccurate-eof --verbose --quiet "
    "--recount --directory --unsafe-paths --allow-empty --allow-overlap";
constexpr std::string_view kRebaseOptions =
    "--exec --edit-todo --empty --interactive --onto --keep-base --continue --skip --abort --quit "
    "--root --autosquash --autostash --update-refs --merge --strategy --strategy-option --verbose "
    "--quiet --stat --signoff --rebase-merges --reschedule-failed-exec";
constexpr std::string_view kTagOptions =
    "--delete --list --annotate --sign --force --message --file --verify";
constexpr std::string_view kRefOptions =
    "--delete --stdin --no-deref --create-reflog --quiet --short --recurse --no-recurse";

struct SubcommandOptions {
  std::string_view name;
  std::string_view long_names;  // blank-separated
};
constexpr auto kSubcommandOptions = std::to_array<SubcommandOptions>({
    {"push", kPushOptions},
    {"reset", kResetOptions},
    {"clean", kCleanOptions},
    {"checkout", kCheckoutOptions},
    {"switch", kSwitchOptions},
    {"restore", kRestoreOptions},
    {"rm", kRmOptions},
    {"branch", kBranchOptions},
    {"read-tree", kReadTreeOptions},
    {"checkout-index", kCheckoutIndexOptions},
    {"gc", kGcOptions},
    {"reflog", kReflogOptions},
    {"apply", kApplyOptions},
    {"rebase", kRebaseOptions},
    {"tag", kTagOptions},
    {"update-ref", kRefOptions},
    {"symbolic-ref", kRefOptions},
});

// `args` of subcommand `name` with each abbreviated long option written out in full.
std::vector<ShellWord> full_option_names(std::string_view name, std::span<const ShellWord> args) {
  std::vector<ShellWord> out(args.begin(), args.end());
  const auto it = std::ranges::find(kSubcommandOptions, name, &SubcommandOptions::name);
  if (it == kSubcommandOptions.end()) return out;
  for (ShellWord& word : out) {
    const std::string_view arg = word.value;
    if (arg == "--") break;
    if (!arg.starts_with("--") || arg.size() < 3) continue;
    const std::string_view given = arg.substr(0, arg.find('='));
    std::string_view found;
    bool exact = false;
    for (const std::string_view option : split_names(it->long_names)) {
      if (option == given) exact = true;
      if (!option.starts_with(given)) continue;
      found = found.empty() ? option : std::string_view("-");  // "-": ambiguous
    }
    if (exact || found.empty() || found == "-") continue;
    word.value = std::string(found) + std::string(arg.substr(given.size()));
  }
  return out;
}

bool short_cluster_has(std::string_view arg, char letter) {
  return arg.size() > 1 && arg[0] == '-' && arg[1] != '-' &&
         arg.find(letter, 1) != std::string_view::npos;
}

// A key whose value git runs as a command: the list above, pagers, drivers, filters, tools and
// helpers of any name, and includes.
bool is_command_key(std::string_view name) {
  static const RE2 kPatterns(
      "pager\\..+|diff\\..+\\.(?:command|textconv)|merge\\..+\\.driver|"
      "filter\\..+\\.(?:clean|smudge|process)|credential\\..+\\.helper|gpg\\..+\\.program|"
      "remote\\..+\\.(?:uploadpack|receivepack|vcs)|includeif\\..+\\.path|"
      "(?:mergetool|difftool|browser|man)\\..+\\.(?:cmd|path)|protocol\\..+\\.allow");
  const std::string key = text::to_ascii_lower(name);
  return is_exactly_one_of(kCommandKeys, key) || RE2::FullMatch(key, kPatterns);
}

// `name=value` given with -c: an alias that runs a shell, or a key whose value is a command.
bool config_runs_command(std::string_view setting) {
  const std::size_t equals = setting.find('=');
  const std::string key = text::to_ascii_lower(setting.substr(0, equals));
  const std::string_view value = equals == setting.npos ? "" : setting.substr(equals + 1);
  if (key.starts_with("alias.")) return value.starts_with('!');
  if (key == "core.hookspath" && value == "/dev/null") return false;  // no hooks at all
  return is_command_key(key);
}

bool dangerous_push(std::span<const ShellWord> args) {
  for (const ShellWord& word : args) {
    const std::string_view arg = word.value;
    if (arg == "--dry-run" || short_cluster_has(arg, 'n')) return false;
  }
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

// A checkout operand spelled as a file rather than a branch, tag or commit: a folder
// (`src/`), a name with an extension (`app.py`, but not `v1.2.3`), or a file that has none
// (`Makefile`).
bool names_a_file(std::string_view arg) {
  static const RE2 kExtension("[^/]*[^/.]\\.[A-Za-z][A-Za-z0-9_-]*");
  static constexpr std::string_view kPlainFiles =
      "Makefile makefile GNUmakefile Dockerfile Containerfile LICENSE README Gemfile Rakefile "
      "Procfile Justfile justfile Vagrantfile Jenkinsfile Pipfile Brewfile CODEOWNERS";
  const std::string_view name = arg.substr(arg.rfind('/') + 1);
  return arg.ends_with('/') || RE2::FullMatch(name, kExtension) || names_one(kPlainFiles, name);
}

// `git checkout` throws away changes when it is given paths: after `--`, a broad pathspec, a
// word after the branch or commit (`git checkout HEAD~1 a.c`), or one word that names a file
// (`git checkout app.py`, as `git restore app.py` does); and when it forces.
bool dangerous_checkout(std::span<const ShellWord> args) {
  std::vector<std::string_view> words;
  bool creates_branch = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if (arg == "--") return i + 1 < args.size();  // paths whose changes are thrown away
    if (arg == "--force" || arg == "-f" || arg == "-B" || is_broad_pathspec(arg)) return true;
    if (arg.starts_with("--pathspec-from-file")) return true;
    if (arg == "-b" || arg == "--orphan") {
      creates_branch = true;
      ++i;  // the new branch's name
      continue;
    }
    if (!arg.starts_with('-')) words.push_back(arg);
  }
  if (words.size() > 1) return true;  // a commit and the paths taken from it
  return !creates_branch && words.size() == 1 && names_a_file(words.front());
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
  const bool dry_run = has_word(args, "-n") || has_word(args, "--dry-run");
  if (name == "stash") return operand == "drop" || operand == "clear";
  if (name == "reflog") return (operand == "expire" || operand == "delete") && !dry_run;
  if (name == "gc") {
    return std::any_of(args.begin(), args.end(),
                       [](const ShellWord& word) { return word.value.starts_with("--prune"); });
  }
  if (name == "prune") return !dry_run;
  if (name == "filter-branch") return true;
  if (name == "filter-repo") return !has_word(args, "--dry-run");
  if (name == "update-ref") return has_word(args, "-d") || has_word(args, "--stdin");
  if (name == "symbolic-ref") return has_word(args, "-d") || has_word(args, "--delete");
  if (name == "tag") return has_word(args, "-d") || has_word(args, "--delete");
  if (name == "worktree") return operand == "remove";
  if (name == "submodule") {
    return (operand == "deinit" || operand == "update") &&
           (has_word(args, "-f") || has_word(args, "--force"));
  }
  if (name == "branch") return dangerous_branch(args);
  return false;
}

// Files removed or overwritten whatever their changes: `rm -f` (a plain `git rm` keeps files
// with changes; --cached keeps them all), `read-tree -u --reset`, `checkout-index -f`.
bool overwrites_files(std::string_view name, std::span<const ShellWord> args) {
  const ReadArguments read = read_arguments(args, {});
  if (name == "rm") {
    return read.has('f', "--force") && !read.has('\0', "--cached") && !read.has('n', "--dry-run");
  }
  if (name == "read-tree") return read.has('u') && read.has('\0', "--reset");
  if (name == "checkout-index") return read.has('f', "--force");
  if (name == "apply") {
    return read.has('\0', "--unsafe-paths") && !read.has('\0', "--check") &&
           !read.has('\0', "--stat") && !read.has('\0', "--numstat") &&
           !read.has('\0', "--summary");
  }
  return false;
}

// Options whose value git runs as a command line: the programs it starts on the other side of
// a transport, the external diff of difftool, grep's pager, instaweb's server, send-email's
// mailer.
struct CommandOption {
  std::string_view subcommands;  // blank-separated
  char letter;
  std::string_view name;
};
constexpr auto kCommandOptions = std::to_array<CommandOption>({
    {"clone fetch pull ls-remote", 'u', "--upload-pack"},
    {"archive", '\0', "--exec"},
    {"push", '\0', "--receive-pack"},
    {"push", '\0', "--exec"},
    {"difftool", 'x', "--extcmd"},
    {"grep", 'O', "--open-files-in-pager"},
    {"instaweb", 'd', "--httpd"},
    {"send-email", '\0', "--smtp-server"},
    {"send-email", '\0', "--sendmail-cmd"},
});

Effects option_command_effects(std::string_view name, std::span<const ShellWord> args,
                               const CheckContext& context) {
  Effects effects;
  for (const CommandOption& option : kCommandOptions) {
    if (!is_exactly_one_of(split_names(option.subcommands), name)) continue;
    std::string letters;
    if (option.letter != '\0') letters += option.letter;
    const std::string_view value_names[] = {option.name};
    const ReadArguments read =
        read_arguments(args, {.value_letters = letters, .value_names = value_names});
    for (const ShellWord& value : read.values(option.letter, option.name)) {
      append(effects, line_effects(value.value, context.nested()));
    }
  }
  return effects;
}

// The folders where `clone URL DIR`, `init DIR` and `worktree add DIR` put a new repository or
// work tree, and a repository's folder set apart (`--separate-git-dir`).
std::vector<ShellWord> new_repository_folders(std::string_view name,
                                              std::span<const ShellWord> args) {
  static constexpr std::string_view kValues[] = {"--branch",
                                                 "--origin",
                                                 "--config",
                                                 "--upload-pack",
                                                 "--jobs",
                                                 "--depth",
                                                 "--reference",
                                                 "--reference-if-able",
                                                 "--separate-git-dir",
                                                 "--shallow-since",
                                                 "--shallow-exclude",
                                                 "--template",
                                                 "--filter",
                                                 "--server-option",
                                                 "--bundle-uri",
                                                 "--object-format",
                                                 "--shared",
                                                 "--initial-branch",
                                                 "--reason"};
  const ReadArguments read =
      read_arguments(args, {.value_letters = "bocujB", .value_names = kValues});
  std::vector<ShellWord> folders = read.values('\0', "--separate-git-dir");
  const std::size_t skip = name == "worktree" ? 1 : name == "clone" ? 1 : 0;
  const bool adds =
      name != "worktree" || (!read.operands.empty() && read.operands[0]->value == "add");
  if ((name == "clone" || name == "init" || name == "worktree") && adds &&
      read.operands.size() > skip) {
    folders.push_back(*read.operands[skip]);
  }
  return folders;
}

// Files git writes: `checkout-index --prefix`, `archive -o`, `format-patch -o`, `--output` of the
// commands that print a diff, `bundle create FILE`, and new repositories and work trees.
Effects written_files(std::string_view name, std::span<const ShellWord> args,
                      CheckContext& context) {
  static constexpr std::string_view kValues[] = {"--prefix", "--output", "--output-directory"};
  const ReadArguments read = read_arguments(args, {.value_letters = "o", .value_names = kValues});
  std::vector<ShellWord> files = read.values('\0', "--output");
  if (name == "checkout-index") files = read.values('\0', "--prefix");
  if (name == "archive" || name == "format-patch") {
    for (const ShellWord& file : read.values('o', "--output-directory")) files.push_back(file);
  }
  if (name == "bundle" && read.operands.size() >= 2 && read.operands[0]->value == "create") {
    files.push_back(*read.operands[1]);
  }
  // merge-file writes the merge into its first file unless told to print it.
  if (name == "merge-file" && !read.has('p', "--stdout")) {
    const ReadArguments merge = read_arguments(args, {.value_letters = "L"});
    if (!merge.operands.empty()) files.push_back(*merge.operands[0]);
  }
  for (const ShellWord& folder : new_repository_folders(name, args)) files.push_back(folder);
  Effects effects;
  for (const ShellWord& file : files) {
    const std::string path = file.expands ? std::string("~") : file.value;
    append(effects,
           rewritten(path, EffectKind::kWrites, EffectClass::kVersionControl, "git", context));
  }
  return effects;
}

// The subcommands that only read a repository (or fetch into its remote-tracking refs, which
// throws nothing away), and of those that also change one the uses that only read. Any other
// use changes the repository it acts in.
struct GitQuery {
  std::string_view name;
  // The first operands of a use that reads, blank-separated: "*" any, "-" none given.
  std::string_view verbs = "*";
  // Options that make any use read (`branch --list`, `format-patch --stdout`).
  std::string_view options = {};
  // First operands that make the use change the repository (`reflog expire`).
  std::string_view unless = {};
};
constexpr auto kGitQueries = std::to_array<GitQuery>({
    {"status"},
    {"log"},
    {"show"},
    {"diff"},
    {"blame"},
    {"annotate"},
    {"grep"},
    {"ls-files"},
    {"ls-tree"},
    {"ls-remote"},
    {"rev-parse"},
    {"rev-list"},
    {"describe"},
    {"cat-file"},
    {"shortlog"},
    {"for-each-ref"},
    {"show-ref"},
    {"name-rev"},
    {"merge-base"},
    {"count-objects"},
    {"whatchanged"},
    {"help"},
    {"version"},
    {"var"},
    {"check-ignore"},
    {"check-attr"},
    {"check-ref-format"},
    {"check-mailmap"},
    {"diff-tree"},
    {"diff-index"},
    {"diff-files"},
    {"cherry"},
    {"range-diff"},
    {"verify-commit"},
    {"verify-tag"},
    {"verify-pack"},
    {"show-branch"},
    {"get-tar-commit-id"},
    {"archive"},
    {"request-pull"},
    {"fsck", "*", {}, {}},
    {"reflog", "*", {}, "expire delete"},
    {"branch", "-",
     "--list -l --all -a --remotes -r --show-current --contains --no-contains "
     "--merged --no-merged --points-at -v -vv --verbose"},
    {"tag", "-",
     "--list -l --verify -v -n --contains --no-contains --merged --no-merged "
     "--points-at"},
    {"remote", "- show get-url", "-v --verbose"},
    {"stash", "list show"},
    {"worktree", "list"},
    {"submodule", "- status summary"},
    {"notes", "- list show"},
    {"bisect", "log visualize view terms"},
    {"sparse-checkout", "list"},
    {"bundle", "verify list-heads"},
    {"lfs", "ls-files status env version"},
    {"format-patch", "", "--stdout"},
    {"apply", "", "--check --stat --numstat --summary"},
    {"fetch"},
});

// Subcommands whose -n is a dry run (elsewhere it may mean something else: `commit -n` skips
// the hooks, `fetch -n` the tags).
constexpr std::string_view kDryRunLetterSubcommands = "add clean mv push rm prune reflog";

// True when `git NAME ARGS` only reads the repository it acts in: a known query, help, or a
// dry run.
bool is_git_query(std::string_view name, std::span<const ShellWord> args) {
  if (has_word(args, "-h") || has_word(args, "--help") || has_word(args, "--dry-run")) return true;
  if (names_one(kDryRunLetterSubcommands, name) && read_arguments(args, {}).has('n')) return true;
  if (name == "symbolic-ref") {
    return read_arguments(args, {}).operands.size() == 1 && !has_word(args, "-d") &&
           !has_word(args, "--delete");
  }
  const auto query = std::ranges::find(kGitQueries, name, &GitQuery::name);
  if (query == kGitQueries.end()) return false;
  const std::string_view verb = first_operand(args);
  if (!query->unless.empty() && names_one(query->unless, verb)) return false;
  if (std::ranges::any_of(args, [&](const ShellWord& word) {
        return !query->options.empty() && names_one(query->options, word.value);
      })) {
    return true;
  }
  return query->verbs == "*" || names_one(query->verbs, verb.empty() ? "-" : verb);
}

// The repository a push or send-pack writes into when it is named by its path
// (`git push ../other HEAD:main`) rather than a remote's name or another host's address.
const ShellWord* pushed_repository(std::string_view name, std::span<const ShellWord> args) {
  if (name != "push" && name != "send-pack") return nullptr;
  static constexpr std::string_view kValues[] = {"--repo", "--receive-pack", "--exec",
                                                 "--push-option", "--force-with-lease"};
  const ReadArguments read = read_arguments(args, {.value_letters = "o", .value_names = kValues});
  if (read.operands.empty()) return nullptr;
  const std::string_view remote = read.operands[0]->value;
  const bool path = remote.starts_with('/') || remote.starts_with('.') || remote.starts_with('~') ||
                    (remote.find('/') != std::string_view::npos && !names_another_host(remote));
  return path ? read.operands[0] : nullptr;
}

constexpr std::string_view kRebaseValues[] = {"--exec", "--onto", "--strategy",
                                              "--strategy-option"};

// Commands git runs on its own: `submodule foreach CMD`, `bisect run CMD`, `rebase --exec CMD`.
Effects given_command_effects(std::string_view name, std::span<const ShellWord> args,
                              const CheckContext& context) {
  const CheckContext nested = context.nested();
  std::size_t start = args.size();
  if (name == "submodule" || name == "bisect") {
    const std::string_view verb = name == "submodule" ? "foreach" : "run";
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i].value == verb) {
        start = i + 1;
        break;
      }
    }
    while (start < args.size() && args[start].value.starts_with('-')) ++start;
    if (start >= args.size()) return {};
    return line_effects(join_values(args.subspan(start)), nested);
  }
  if (name != "rebase") return {};
  Effects effects;
  for (const ShellWord& value :
       read_arguments(args, {.value_letters = "xsX", .value_names = kRebaseValues})
           .values('x', "--exec")) {
    append(effects, line_effects(value.value, nested));
  }
  return effects;
}

// `git clone -c KEY=VALUE` of a key git runs, or a template folder whose hooks the checkout
// runs; `git init --template` leaves such hooks for the next git command.
bool clone_runs_programs(std::string_view name, std::span<const ShellWord> args,
                         CheckContext& context) {
  if (name != "clone" && name != "init") return false;
  static constexpr std::string_view kValues[] = {"--config", "--template"};
  const ReadArguments read = read_arguments(args, {.value_letters = "c", .value_names = kValues});
  const bool templates = read.has('\0', "--template");
  if (name == "init") {
    if (templates) *context.git_runs_programs = true;
    return false;
  }
  const std::vector<ShellWord> settings = read.values('c', "--config");
  return templates || std::ranges::any_of(settings, [](const ShellWord& setting) {
           return config_runs_command(setting.value);
         });
}

// `git fetch` forced over local branches: a refspec "+SRC:DST" (or any "SRC:DST" with --force)
// whose destination is no remote-tracking ref throws away the commits only the branch held.
bool forces_local_branches(std::span<const ShellWord> args) {
  const bool forced = has_word(args, "-f") || has_word(args, "--force");
  return std::ranges::any_of(args, [&](const ShellWord& word) {
    const std::string_view spec = word.value;
    const std::size_t colon = spec.find(':');
    if (spec.starts_with('-') || colon == std::string_view::npos || colon + 1 == spec.size()) {
      return false;
    }
    return (forced || spec.starts_with('+')) &&
           !spec.substr(colon + 1).starts_with("refs/remotes/");
  });
}

// `git replace` only listing the replacements (no operands, -l, --list, --format).
bool replace_only_lists(std::span<const ShellWord> args) {
  return first_operand(args).empty() || has_word(args, "-l") || has_word(args, "--list");
}

bool dangerous_subcommand(std::string_view name, std::span<const ShellWord> args) {
  // `-h` and `--help` print the subcommand's usage and do nothing else.
  if (has_word(args, "-h") || has_word(args, "--help")) return false;
  if (dangerous_maintenance(name, args) || overwrites_files(name, args)) return true;
  if (name == "push") return dangerous_push(args);
  if (name == "clean") return dangerous_clean(args);
  if (name == "checkout") return dangerous_checkout(args);
  if (name == "restore") return dangerous_restore(args);
  if (name == "reset") return has_word(args, "--hard");
  if (name == "fetch") return forces_local_branches(args);
  if (name == "replace") return !replace_only_lists(args);
  if (name == "switch") {
    return has_word(args, "-f") || has_word(args, "--force") ||
           has_word(args, "--discard-changes") || has_word(args, "-C") ||
           has_word(args, "--force-create");
  }
  return false;
}

// `git credential approve|reject|erase`: the credentials stored for every program of the user.
bool changes_credentials(std::string_view name, std::span<const ShellWord> args) {
  return name == "credential" && names_one("approve reject erase store", first_operand(args));
}

// `git maintenance register|start|…`: the user's settings and the machine's scheduler.
bool schedules_maintenance(std::string_view name, std::span<const ShellWord> args) {
  return name == "maintenance" && names_one("register unregister start stop", first_operand(args));
}

// `git config [scope] [--add|--replace-all] KEY VALUE` and `git config set KEY VALUE`: the key
// and value it stores, none when it only reads, unsets or lists.
struct StoredSetting {
  std::string key;
  std::string value;
};

std::optional<StoredSetting> stored_setting(std::span<const ShellWord> args) {
  static constexpr std::string_view kValues[] = {"--file", "--blob", "--type", "--default",
                                                 "--comment"};
  const ReadArguments read = read_arguments(args, {.value_letters = "f", .value_names = kValues});
  for (const OptionWord& option : read.options) {
    if (option.name.starts_with("--get") || option.name.starts_with("--unset") ||
        option.name == "--list" || option.name == "-l" || option.name == "--edit" ||
        option.name == "-e" || option.name.ends_with("-section")) {
      return std::nullopt;
    }
  }
  std::vector<const ShellWord*> operands = read.operands;
  if (!operands.empty() && (operands[0]->value == "get" || operands[0]->value == "list" ||
                            operands[0]->value == "unset" || operands[0]->value == "edit" ||
                            operands[0]->value.ends_with("-section"))) {
    return std::nullopt;
  }
  if (!operands.empty() && operands[0]->value == "set") operands.erase(operands.begin());
  if (operands.size() < 2) return std::nullopt;
  return StoredSetting{operands[0]->value, operands[1]->value};
}

// The settings file that `git config` changing a setting (storing, removing or editing) writes:
// `--file`'s, the user's or the machine's with `--global` or `--system`; the repository's
// inside its folder otherwise.
Effects config_changes(std::span<const ShellWord> args, const ProgramCall& call) {
  static constexpr std::string_view kValues[] = {"--file", "--blob", "--type", "--default",
                                                 "--comment"};
  const ReadArguments read = read_arguments(args, {.value_letters = "f", .value_names = kValues});
  const bool changes = std::ranges::any_of(read.options, [](const OptionWord& option) {
    return option.name.starts_with("--unset") || option.name == "--edit" || option.name == "-e" ||
           option.name.ends_with("-section") || option.name == "--add" ||
           option.name == "--replace-all";
  });
  const std::string_view verb =
      read.operands.empty() ? std::string_view() : std::string_view(read.operands[0]->value);
  if (!changes && !stored_setting(args) &&
      !names_one("set unset edit rename-section remove-section", verb)) {
    return {};
  }
  Effects effects =
      call.on_each(EffectKind::kWrites, read.values('f', "--file"), EffectClass::kVersionControl);
  if (read.has('\0', "--system")) {
    // Every repository's settings of the machine.
    effects.push_back(
        path_effect(EffectKind::kWrites, Spot{}, EffectClass::kVersionControl, call.words()));
  } else if (read.has('\0', "--global")) {
    // Every repository's settings of the user, in the home folder.
    effects.push_back(
        call.in_home(EffectKind::kWrites, ".gitconfig", EffectClass::kVersionControl));
  } else if (!read.has('f', "--file")) {
    append(effects, call.acts_in(EffectClass::kVersionControl));  // the repository's own
  }
  return effects;
}

// True when `value`, stored under a key git runs, is a dangerous command line (an alias
// without "!" is another git command).
bool dangerous_setting_value(const StoredSetting& setting, const CheckContext& context) {
  std::string_view value = setting.value;
  if (text::to_ascii_lower(setting.key).starts_with("alias.")) {
    if (!value.starts_with('!')) return false;
  }
  if (value.starts_with('!')) value.remove_prefix(1);
  return line_asks(value, context.nested());
}

// The git settings and hooks the line wrote as files: a config file or hook whose text is not
// known, a hook that is dangerous, or a config text that sets a key git runs.
bool config_text_runs_programs(std::string_view text) {
  static const RE2 kSection("^\\s*\\[([A-Za-z][-A-Za-z0-9.]*)(?:\\s+\"([^\"]*)\")?\\s*\\]");
  static const RE2 kSetting("^\\s*([A-Za-z][-A-Za-z0-9]*)\\s*=\\s*(.*)$");
  std::string section;
  std::string subsection;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    std::string key;
    std::string value;
    if (RE2::PartialMatch(line, kSection, &section, &subsection)) continue;
    if (!RE2::PartialMatch(line, kSetting, &key, &value)) continue;
    const std::string full = section + (subsection.empty() ? "" : "." + subsection) + "." + key;
    if (text::to_ascii_lower(section) == "alias" ? value.starts_with('!') : is_command_key(full)) {
      return true;
    }
  }
  return false;
}

bool written_settings_run_programs(CheckContext& context) {
  for (const auto& [path, content] : *context.written) {
    const std::string name = path.filename().string();
    const std::string parent = path.parent_path().filename().string();
    const std::string grandparent = path.parent_path().parent_path().filename().string();
    const bool hook = (parent == "hooks" && grandparent == ".git") || parent == ".husky" ||
                      (name == "hooks" && parent == ".git") || name == ".husky";
    const bool config =
        (name == "config" && (parent == ".git" || parent == "git")) || name == ".gitconfig";
    if (!hook && !config) continue;
    if (!content) return true;
    if (hook ? decide(script_effects(*content, context), context.place).has_value()
             : config_text_runs_programs(*content)) {
      return true;
    }
  }
  return false;
}

// Environment variables whose value git runs as a command line.
constexpr auto kCommandVariables = std::to_array<std::string_view>(
    {"GIT_PAGER", "PAGER", "GIT_EDITOR", "EDITOR", "VISUAL", "GIT_SEQUENCE_EDITOR", "GIT_SSH",
     "GIT_SSH_COMMAND", "GIT_ASKPASS", "SSH_ASKPASS", "GIT_EXTERNAL_DIFF", "GIT_PROXY_COMMAND"});
// Those that name settings or where git reads them or its programs from.
constexpr auto kSettingVariables = std::to_array<std::string_view>(
    {"GIT_CONFIG_GLOBAL", "GIT_CONFIG_SYSTEM", "GIT_CONFIG", "GIT_EXEC_PATH", "GIT_TEMPLATE_DIR"});

// True when the NAME=VALUE words among `words` set a variable that makes git run a program:
// a command variable whose value is a dangerous line, a setting given by GIT_CONFIG_KEY_n or
// GIT_CONFIG_PARAMETERS that runs one, or a settings file, program folder or template.
bool environment_runs_programs(std::span<const ShellWord> words, const CheckContext& context) {
  for (const ShellWord& word : words) {
    const std::size_t equals = word.value.find('=');
    if (equals == std::string::npos || word.raw.starts_with('-')) continue;
    const std::string_view name = std::string_view(word.value).substr(0, equals);
    const std::string_view value = std::string_view(word.value).substr(equals + 1);
    if (is_exactly_one_of(kCommandVariables, name)) {
      if (line_asks(value, context.nested())) return true;
    } else if (is_exactly_one_of(kSettingVariables, name)) {
      if (value != "/dev/null") return true;
    } else if (name.starts_with("GIT_CONFIG_KEY_")) {
      const std::string key = text::to_ascii_lower(value);
      if (key.starts_with("alias.") || is_command_key(key)) return true;
    } else if (name == "GIT_CONFIG_PARAMETERS") {
      for (std::size_t at = value.find('\''); at != std::string_view::npos;) {
        const std::size_t end = value.find('\'', at + 1);
        if (end == std::string_view::npos) break;
        if (config_runs_command(value.substr(at + 1, end - at - 1))) return true;
        at = value.find('\'', end + 1);
      }
    }
  }
  return false;
}

}  // namespace

void note_git_environment(std::span<const ShellWord> assignments, CheckContext& context) {
  if (environment_runs_programs(assignments, context)) *context.git_runs_programs = true;
}

namespace {

// What the git call of `call` does: work it destroys, programs it is made to run, files it
// writes, and the working tree it rewrites in the folder it acts in.
Effects git_call_effects(const ProgramCall& call) {
  const std::span<const ShellWord> args = call.args;
  CheckContext& context = call.context;
  const Effect destroys = call.does(EffectKind::kDestroys, EffectClass::kVersionControl);
  if (environment_runs_programs(call.prefix, context)) return {destroys};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if (arg == "-c" && i + 1 < args.size() && config_runs_command(args[i + 1].value)) {
      return {destroys};
    }
    if (arg.starts_with("--config-env")) {
      std::string_view setting = arg.size() > 12 ? arg.substr(13) : std::string_view();
      if (arg.size() <= 12 && i + 1 < args.size()) setting = args[i + 1].value;
      if (is_command_key(setting.substr(0, setting.find('=')))) return {destroys};
    }
    if (arg.starts_with("--exec-path=")) return {destroys};  // its programs come from there
    if (is_exactly_one_of(kGitValueOptions, arg)) {
      ++i;
      continue;
    }
    if (arg.starts_with('-')) continue;  // --no-pager, --git-dir=…, -p, …
    // A setting an earlier command stored, or a config file or hook the line wrote, may run.
    if (*context.git_runs_programs || written_settings_run_programs(context)) return {destroys};
    const std::vector<ShellWord> full = full_option_names(arg, args.subspan(i + 1));
    const std::span<const ShellWord> rest = full;
    if (arg == "config") {
      Effects effects = config_changes(rest, call);
      const std::optional<StoredSetting> setting = stored_setting(rest);
      if (!setting) return effects;
      const bool alias = text::to_ascii_lower(setting->key).starts_with("alias.");
      if (alias ? setting->value.starts_with('!') : is_command_key(setting->key)) {
        *context.git_runs_programs = true;
        if (dangerous_setting_value(*setting, context)) effects.push_back(destroys);
      }
      return effects;
    }
    Effects effects;
    if (dangerous_subcommand(arg, rest)) effects.push_back(destroys);
    if (changes_credentials(arg, rest) || schedules_maintenance(arg, rest)) {
      effects.push_back(call.does(EffectKind::kChangesSystem, EffectClass::kSystem));
    }
    append(effects,
           for_reason(EffectClass::kVersionControl, given_command_effects(arg, rest, context)));
    append(effects,
           for_reason(EffectClass::kVersionControl, option_command_effects(arg, rest, context)));
    if (clone_runs_programs(arg, rest, context)) effects.push_back(destroys);
    append(effects, written_files(arg, rest, context));
    if (!is_git_query(arg, rest)) append(effects, call.acts_in(EffectClass::kVersionControl));
    if (const ShellWord* repository = pushed_repository(arg, rest)) {
      effects.push_back(
          call.on_folder(EffectKind::kWrites, *repository, EffectClass::kVersionControl));
    }
    return effects;
  }
  return {};
}

}  // namespace

Report git_effects(const ProgramCall& call) {
  const std::string_view declared[] = {"export", "declare", "typeset", "readonly", "local"};
  if (is_exactly_one_of(declared, call.name)) {
    note_git_environment(call.args, call.context);
    return not_known();
  }
  if (!text::equals_ignore_ascii_case(call.name, "git")) return not_known();
  return known(git_call_effects(call));
}

}  // namespace quenlow::services::command_safety
