// Options that set the folder a program acts in move its command's folder as `cd` does:
// `git -C`, `--git-dir`, `--work-tree`, `env -C` / `--chdir`, `sudo -D`, `make -C`, `ninja -C`,
// `npm --prefix`, `pnpm --dir`, `yarn --cwd`, `cargo --manifest-path`, `go -C`, `gradle -p`,
// `mvn -f`, `cmake --build`, `composer -d`, `rake -C`, `bundle --gemfile`, `parallel --wd`,
// `chroot DIR`, in every spelling (`-C DIR`, `-CDIR`, `-sC DIR`, `--directory=DIR`, `--directory
// DIR`, `--dir=DIR`), and the variables that name where a program writes (`CARGO_TARGET_DIR`,
// `npm_config_prefix`, `GOPATH`, `PYTHONPYCACHEPREFIX`, …) as folders it acts in. Build tools and
// package managers rewrite the folder they act in: outside the working folder that asks, unless the
// call is a dry run or a query; so does pip installing into a folder outside (also named by
// PIP_TARGET or PIP_PREFIX), an install into a PREFIX or DESTDIR outside, and the file tools of
// `cmake -E` judged as rm, cp, mv and `env -C` are.
#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "services/command_safety/command_check.h"
#include "services/command_safety/option_words.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

namespace fs = std::filesystem;

// What an option's value says about the folder.
enum class FolderRole {
  kFolder,        // the folder the command acts in; relative paths start there; repeats add up
  kFileInFolder,  // a file in that folder (`--manifest-path DIR/Cargo.toml`)
  kFileOrFolder,  // either (`mvn -f DIR` or `mvn -f DIR/pom.xml`)
  kWorkFolder,    // a folder it also works in, paths still start where they did (`--work-tree`)
};

struct FolderOption {
  char letter = '\0';
  std::string_view name = {};
  FolderRole role = FolderRole::kFolder;
};

// A program whose options may name its folder, and for build tools and package managers the
// calls that change nothing: their dry runs, queries and read-only subcommands.
struct FolderProgram {
  std::string_view name;
  OptionSyntax syntax = {};
  std::span<const FolderOption> folders = {};
  bool rewrites_folder = false;  // a build tool or package manager
  std::span<const std::string_view> quiet_options = {};
  std::span<const std::string_view> quiet_subcommands = {};
  bool chroot_operand = false;  // the first operand is the folder (`chroot DIR cmd`)
  // Variables set before it whose value names a folder it also works in: its output, target,
  // cache or prefix (`CARGO_TARGET_DIR=…`, `GIT_DIR=…`), blank-separated.
  std::string_view folder_variables = {};
  // A build tool: its operands are targets and settings, which it reads wherever they lie; it
  // installs where its prefix says.
  bool builds = false;
  bool installs = false;
};

constexpr FolderOption kDashC[] = {{.letter = 'C', .name = "--directory"}};
constexpr std::string_view kMakeValues[] = {
    "--directory",  "--file",     "--makefile",   "--include-dir", "--old-file",
    "--assume-old", "--new-file", "--assume-new", "--what-if",     "--eval"};
constexpr std::string_view kMakeQuiet[] = {"-n",        "--dry-run",  "--just-print", "--recon",
                                           "-q",        "--question", "--help",       "-v",
                                           "--version", "-h"};
// ninja's tools that only print what the build files say.
constexpr std::string_view kNinjaQuiet[] = {
    "-n",        "--version",      "-h",      "-t targets",     "-t query",
    "-t graph",  "-t commands",    "-t deps", "-t rules",       "-t inputs",
    "-t compdb", "-t missingdeps", "-t list", "-t multi-inputs"};

constexpr std::string_view kGitValues[] = {"--git-dir", "--work-tree", "--namespace",
                                           "--super-prefix", "--config-env"};
constexpr FolderOption kGitFolders[] = {{.letter = 'C'},
                                        {.name = "--work-tree", .role = FolderRole::kWorkFolder},
                                        {.name = "--git-dir", .role = FolderRole::kWorkFolder}};

constexpr std::string_view kEnvFolderValues[] = {"--chdir", "--unset", "--argv0", "--split-string"};
constexpr FolderOption kEnvFolders[] = {{.letter = 'C', .name = "--chdir"}};
constexpr std::string_view kSudoFolderValues[] = {
    "--chdir", "--chroot", "--close-from", "--command-timeout",
    "--group", "--host",   "--other-user", "--prompt",
    "--role",  "--type",   "--user"};
constexpr FolderOption kSudoFolders[] = {{.letter = 'D', .name = "--chdir"}};
constexpr std::string_view kUnshareFolderValues[] = {"--wd", "--root", "--setuid", "--setgid"};
constexpr FolderOption kUnshareFolders[] = {{.letter = 'w', .name = "--wd"}};
constexpr std::string_view kSystemdRunFolderValues[] = {"--working-directory",
                                                        "--unit",
                                                        "--property",
                                                        "--description",
                                                        "--slice",
                                                        "--uid",
                                                        "--gid",
                                                        "--setenv",
                                                        "--nice",
                                                        "--host",
                                                        "--machine"};
constexpr FolderOption kSystemdRunFolders[] = {{.name = "--working-directory"}};
constexpr std::string_view kParallelFolderValues[] = {
    "--wd",        "--workdir", "--jobs",    "--arg-file", "--colsep",
    "--delimiter", "--joblog",  "--results", "--sshlogin", "--timeout"};
constexpr FolderOption kParallelFolders[] = {{.name = "--wd"}, {.name = "--workdir"}};

// Package managers: the folder's package, and the read-only calls.
constexpr std::string_view kNpmValues[] = {"--prefix", "--workspace",  "--registry", "--tag",
                                           "--otp",    "--userconfig", "--cache",    "--loglevel",
                                           "--omit",   "--include",    "--scope",    "--access"};
constexpr FolderOption kNpmFolders[] = {{.letter = 'C', .name = "--prefix"}};
constexpr std::string_view kPackageQuiet[] = {"--dry-run", "--help", "-h", "--version", "-v"};
constexpr std::string_view kNpmQuietSubcommands[] = {
    "ls",      "list", "ll",       "la",    "view",   "v",    "info",   "show", "outdated",
    "explain", "why",  "help",     "root",  "prefix", "bin",  "search", "s",    "find",
    "doctor",  "ping", "whoami",   "fund",  "query",  "docs", "bugs",   "repo", "home",
    "config",  "get",  "licenses", "audit", "diff",   "run $"};
// Where npm installs globally and keeps its cache.
constexpr std::string_view kNpmVariables =
    "npm_config_prefix NPM_CONFIG_PREFIX npm_config_cache NPM_CONFIG_CACHE";
constexpr std::string_view kPnpmValues[] = {"--dir", "--filter", "--registry", "--reporter"};
constexpr FolderOption kPnpmFolders[] = {{.letter = 'C', .name = "--dir"}};
constexpr std::string_view kCwdValues[] = {"--cwd"};
constexpr FolderOption kCwdFolders[] = {{.name = "--cwd"}};

constexpr std::string_view kCargoValues[] = {
    "--manifest-path", "--target-dir", "--package", "--target",  "--features", "--config",
    "--jobs",          "--profile",    "--bin",     "--example", "--test",     "--bench"};
constexpr FolderOption kCargoFolders[] = {
    {.letter = 'C'},
    {.name = "--manifest-path", .role = FolderRole::kFileInFolder},
    {.name = "--target-dir", .role = FolderRole::kWorkFolder}};
constexpr std::string_view kCargoQuietSubcommands[] = {
    "metadata", "tree", "locate-project", "pkgid", "verify-project", "read-manifest",
    "search",   "help", "version",        "info",  "--list"};
constexpr std::string_view kCargoQuiet[] = {"--dry-run", "--help", "-h", "--version", "-V"};

constexpr FolderOption kGoFolders[] = {{.letter = 'C'}};
constexpr std::string_view kGoQuietSubcommands[] = {"list", "env", "version", "doc", "help", "vet"};
constexpr std::string_view kGoQuiet[] = {"-n", "-h", "--help"};

constexpr std::string_view kGradleValues[] = {"--project-dir", "--build-file", "--init-script",
                                              "--settings-file", "--exclude-task"};
constexpr FolderOption kGradleFolders[] = {
    {.letter = 'p', .name = "--project-dir"},
    {.letter = 'b', .name = "--build-file", .role = FolderRole::kFileInFolder}};
constexpr std::string_view kGradleQuiet[] = {"-m", "--dry-run", "-v", "--version",
                                             "-h", "--help",    "-?"};
constexpr std::string_view kGradleQuietSubcommands[] = {"tasks", "help", "projects", "properties",
                                                        "dependencies"};
constexpr std::string_view kMvnValues[] = {"--file", "--projects", "--settings",
                                           "--global-settings", "--threads"};
constexpr FolderOption kMvnFolders[] = {
    {.letter = 'f', .name = "--file", .role = FolderRole::kFileOrFolder}};
constexpr std::string_view kMvnQuiet[] = {"-v", "--version", "-h", "--help"};
constexpr std::string_view kCmakeValues[] = {"--build",  "--install",  "--target",
                                             "--config", "--parallel", "--preset"};
// cmake makes the paths it is given absolute from where it started.
constexpr FolderOption kCmakeFolders[] = {{.letter = 'B', .role = FolderRole::kWorkFolder},
                                          {.name = "--build", .role = FolderRole::kWorkFolder},
                                          {.name = "--install", .role = FolderRole::kWorkFolder}};
constexpr std::string_view kCmakeQuiet[] = {"--help", "--version", "-N", "--system-information"};
constexpr FolderOption kMesonFolders[] = {{.letter = 'C'}};
constexpr std::string_view kMesonQuietSubcommands[] = {"introspect", "help"};

constexpr std::string_view kComposerValues[] = {"--working-dir"};
constexpr FolderOption kComposerFolders[] = {{.letter = 'd', .name = "--working-dir"}};
constexpr std::string_view kComposerQuietSubcommands[] = {
    "show",    "info",     "outdated", "validate",  "diagnose",
    "depends", "why",      "why-not",  "prohibits", "licenses",
    "search",  "help",     "list",     "audit",     "check-platform-reqs",
    "status",  "suggests", "fund",     "about"};
constexpr std::string_view kRakeValues[] = {"--directory", "--rakefile", "--libdir", "--require"};
constexpr FolderOption kRakeFolders[] = {
    {.letter = 'C', .name = "--directory"},
    {.letter = 'f', .name = "--rakefile", .role = FolderRole::kFileInFolder}};
constexpr std::string_view kRakeQuiet[] = {"-n", "--dry-run", "-T", "--tasks",    "-P", "--prereqs",
                                           "-W", "--where",   "-D", "--describe", "-h", "--help",
                                           "-V", "--version"};
constexpr std::string_view kBundleValues[] = {"--gemfile"};
constexpr FolderOption kBundleFolders[] = {
    {.name = "--gemfile", .role = FolderRole::kFileInFolder}};
constexpr std::string_view kBundleQuietSubcommands[] = {"list",     "show",  "info",    "outdated",
                                                        "check",    "help",  "version", "platform",
                                                        "licenses", "doctor"};

constexpr OptionSyntax kMakeSyntax{
    .value_letters = "CfIoWE", .value_names = kMakeValues, .abbreviations = true};

constexpr auto kFolderPrograms = std::to_array<FolderProgram>({
    {.name = "make",
     .syntax = kMakeSyntax,
     .folders = kDashC,
     .rewrites_folder = true,
     .quiet_options = kMakeQuiet,
     .builds = true,
     .installs = true},
    {.name = "gmake",
     .syntax = kMakeSyntax,
     .folders = kDashC,
     .rewrites_folder = true,
     .quiet_options = kMakeQuiet,
     .builds = true,
     .installs = true},
    {.name = "ninja",
     .syntax = {.value_letters = "Cfjkldtw"},
     .folders = kDashC,
     .rewrites_folder = true,
     .quiet_options = kNinjaQuiet,
     .builds = true,
     .installs = true},
    {.name = "meson",
     .syntax = {.value_letters = "Cj"},
     .folders = kMesonFolders,
     .rewrites_folder = true,
     .quiet_options = kPackageQuiet,
     .quiet_subcommands = kMesonQuietSubcommands,
     .builds = true,
     .installs = true},
    {.name = "scons", .rewrites_folder = true, .builds = true},
    {.name = "configure", .rewrites_folder = true, .builds = true},
    {.name = "autoreconf", .rewrites_folder = true, .builds = true},
    {.name = "autoconf", .rewrites_folder = true, .builds = true},
    {.name = "automake", .rewrites_folder = true, .builds = true},
    {.name = "bazel", .rewrites_folder = true, .builds = true},
    {.name = "bazelisk", .rewrites_folder = true, .builds = true},
    {.name = "buck2", .rewrites_folder = true, .builds = true},
    {.name = "xmake", .rewrites_folder = true, .builds = true},
    {.name = "premake5", .rewrites_folder = true, .builds = true},
    {.name = "qmake", .rewrites_folder = true, .builds = true},
    {.name = "git",
     .syntax = {.value_letters = "Cc", .value_names = kGitValues, .options_anywhere = false},
     .folders = kGitFolders,
     .folder_variables =
         "GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE GIT_OBJECT_DIRECTORY GIT_COMMON_DIR"},
    {.name = "env",
     .syntax = {.value_letters = "aCPuS",
                .value_names = kEnvFolderValues,
                .abbreviations = true,
                .options_anywhere = false},
     .folders = kEnvFolders},
    {.name = "sudo",
     .syntax = {.value_letters = "CDghpRrtTUu",
                .value_names = kSudoFolderValues,
                .abbreviations = true,
                .options_anywhere = false},
     .folders = kSudoFolders},
    {.name = "unshare",
     .syntax = {.value_letters = "SGRw",
                .value_names = kUnshareFolderValues,
                .abbreviations = true,
                .options_anywhere = false},
     .folders = kUnshareFolders},
    {.name = "systemd-run",
     .syntax = {.value_letters = "pEuHM",
                .value_names = kSystemdRunFolderValues,
                .options_anywhere = false},
     .folders = kSystemdRunFolders},
    {.name = "parallel",
     .syntax = {.value_letters = "aCdEIjLnNPsSX",
                .value_names = kParallelFolderValues,
                .options_anywhere = false},
     .folders = kParallelFolders},
    {.name = "chroot", .syntax = {.options_anywhere = false}, .chroot_operand = true},
    {.name = "npm",
     .syntax = {.value_letters = "Cw", .value_names = kNpmValues},
     .folders = kNpmFolders,
     .rewrites_folder = true,
     .quiet_options = kPackageQuiet,
     .quiet_subcommands = kNpmQuietSubcommands,
     .folder_variables = kNpmVariables},
    {.name = "npx",
     .syntax = {.value_letters = "Cp", .value_names = kNpmValues, .options_anywhere = false},
     .folders = kNpmFolders,
     .rewrites_folder = true,
     .quiet_options = kPackageQuiet,
     .folder_variables = kNpmVariables},
    {.name = "pnpm",
     .syntax = {.value_letters = "C", .value_names = kPnpmValues},
     .folders = kPnpmFolders,
     .rewrites_folder = true,
     .quiet_options = kPackageQuiet,
     .quiet_subcommands = kNpmQuietSubcommands,
     .folder_variables = "npm_config_prefix NPM_CONFIG_PREFIX npm_config_store_dir PNPM_HOME"},
    {.name = "yarn",
     .syntax = {.value_names = kCwdValues},
     .folders = kCwdFolders,
     .rewrites_folder = true,
     .quiet_options = kPackageQuiet,
     .quiet_subcommands = kNpmQuietSubcommands,
     .folder_variables = "YARN_CACHE_FOLDER YARN_GLOBAL_FOLDER PREFIX XDG_CACHE_HOME"},
    {.name = "bun",
     .syntax = {.value_names = kCwdValues},
     .folders = kCwdFolders,
     .rewrites_folder = true,
     .quiet_options = kPackageQuiet,
     .quiet_subcommands = kNpmQuietSubcommands},
    {.name = "cargo",
     .syntax = {.value_letters = "CpjFZ", .value_names = kCargoValues},
     .folders = kCargoFolders,
     .rewrites_folder = true,
     .quiet_options = kCargoQuiet,
     .quiet_subcommands = kCargoQuietSubcommands,
     .folder_variables = "CARGO_TARGET_DIR CARGO_BUILD_TARGET_DIR CARGO_HOME"},
    {.name = "go",
     .syntax = {.value_letters = "Co", .equals_after_letter = true},
     .folders = kGoFolders,
     .rewrites_folder = true,
     .quiet_options = kGoQuiet,
     .quiet_subcommands = kGoQuietSubcommands,
     .folder_variables = "GOPATH GOCACHE GOMODCACHE GOBIN XDG_CACHE_HOME"},
    {.name = "gradle",
     .syntax = {.value_letters = "pbIcx", .value_names = kGradleValues},
     .folders = kGradleFolders,
     .rewrites_folder = true,
     .quiet_options = kGradleQuiet,
     .quiet_subcommands = kGradleQuietSubcommands,
     .folder_variables = "GRADLE_USER_HOME"},
    {.name = "gradlew",
     .syntax = {.value_letters = "pbIcx", .value_names = kGradleValues},
     .folders = kGradleFolders,
     .rewrites_folder = true,
     .quiet_options = kGradleQuiet,
     .quiet_subcommands = kGradleQuietSubcommands,
     .folder_variables = "GRADLE_USER_HOME"},
    {.name = "mvn",
     .syntax = {.value_letters = "fplsT", .value_names = kMvnValues},
     .folders = kMvnFolders,
     .rewrites_folder = true,
     .quiet_options = kMvnQuiet},
    {.name = "mvnw",
     .syntax = {.value_letters = "fplsT", .value_names = kMvnValues},
     .folders = kMvnFolders,
     .rewrites_folder = true,
     .quiet_options = kMvnQuiet},
    {.name = "composer",
     .syntax = {.value_letters = "d", .value_names = kComposerValues},
     .folders = kComposerFolders,
     .rewrites_folder = true,
     .quiet_options = kPackageQuiet,
     .quiet_subcommands = kComposerQuietSubcommands,
     .folder_variables = "COMPOSER_HOME COMPOSER_VENDOR_DIR COMPOSER_CACHE_DIR"},
    {.name = "rake",
     .syntax = {.value_letters = "CfIr", .value_names = kRakeValues},
     .folders = kRakeFolders,
     .rewrites_folder = true,
     .quiet_options = kRakeQuiet},
    {.name = "bundle",
     .syntax = {.value_names = kBundleValues},
     .folders = kBundleFolders,
     .rewrites_folder = true,
     .quiet_options = kPackageQuiet,
     .quiet_subcommands = kBundleQuietSubcommands,
     .folder_variables = "BUNDLE_PATH GEM_HOME"},
    // Python writes the compiled modules of what it imports where PYTHONPYCACHEPREFIX says, and
    // a user install goes to PYTHONUSERBASE.
    {.name = "python", .folder_variables = "PYTHONPYCACHEPREFIX PYTHONUSERBASE"},
    {.name = "cmake",
     .syntax = {.value_letters = "BSGDCTAjt", .value_names = kCmakeValues},
     .folders = kCmakeFolders,
     .rewrites_folder = true,
     .quiet_options = kCmakeQuiet,
     .builds = true,
     .installs = true},
});

// The row's name of a program: python3.12 and pypy3 are python.
std::string folder_program_name(std::string_view name) {
  std::string lower = text::to_ascii_lower(name);
  return of_family(lower, "python") || of_family(lower, "pypy") ? "python" : lower;
}

const FolderProgram* find_folder_program(std::string_view name) {
  const std::string lower = folder_program_name(name);
  const auto it = std::find_if(kFolderPrograms.begin(), kFolderPrograms.end(),
                               [&](const FolderProgram& program) { return program.name == lower; });
  return it == kFolderPrograms.end() ? nullptr : &*it;
}

bool names_option(const OptionWord& option, const FolderOption& folder) {
  return (folder.letter != '\0' && option.name == std::string{'-', folder.letter}) ||
         (!folder.name.empty() && option.name == folder.name);
}

// The folder `value` names in its role, resolved from `context`'s folder.
std::optional<fs::path> named_folder(const ShellWord& value, FolderRole role,
                                     const CheckContext& context) {
  std::optional<fs::path> path = resolved_path(value, context);
  if (!path) return std::nullopt;
  const bool file = role == FolderRole::kFileInFolder ||
                    (role == FolderRole::kFileOrFolder && path->has_extension());
  return file ? path->parent_path() : *path;
}

// The folders the variables set before the program name (`CARGO_TARGET_DIR=…`, `GIT_DIR=…`).
std::vector<ShellWord> variable_folders(std::string_view variables,
                                        std::span<const ShellWord> prefix) {
  std::vector<ShellWord> found;
  if (prefix.empty()) return found;
  for (const std::string_view variable : split_list(variables, ' ')) {
    if (std::optional<ShellWord> value = assigned(prefix, variable)) found.push_back(*value);
  }
  return found;
}

// The first operand, when `program` takes a subcommand there.
std::string_view subcommand(const ReadArguments& read) {
  return read.operands.empty() ? std::string_view() : std::string_view(read.operands[0]->value);
}

// pip installing into a folder it is given (`-t DIR`, `--target`, `--prefix`, `--root`, `--src`).
Effects pip_effects(const ProgramCall& call) {
  const std::string_view name = call.lower_name;
  if (!of_family(name, "pip")) {
    return {};
  }
  static constexpr std::string_view kValues[] = {"--target", "--prefix", "--root", "--src"};
  const ReadArguments read =
      read_arguments(call.args, {.value_letters = "t", .value_names = kValues});
  if (read.has('\0', "--dry-run") || subcommand(read) != "install") return {};
  std::vector<ShellWord> folders = read.values('t', "--target");
  for (const std::string_view option : {"--prefix", "--root", "--src"}) {
    for (const ShellWord& folder : read.values('\0', option)) folders.push_back(folder);
  }
  // The same given as variables, and the cache every install writes.
  for (const std::string_view variable :
       {"PIP_TARGET", "PIP_PREFIX", "PIP_ROOT", "PIP_SRC", "PIP_CACHE_DIR", "XDG_CACHE_HOME"}) {
    if (std::optional<ShellWord> folder = assigned(call.prefix, variable)) {
      folders.push_back(*folder);
    }
  }
  Effects effects;
  for (const ShellWord& folder : folders) {
    effects.push_back(call.on_folder(EffectKind::kActsIn, folder));
  }
  return effects;
}

// `cmake -E TOOL …`: rm, remove and remove_directory delete as rm does; copies and links put
// files at their last operand, rename moves its operands, touch and make_directory write theirs;
// chdir DIR runs its command in DIR, env runs the command after its settings and time runs its
// command; the tools that print, compare or hash only read, and a tool not named here is given
// its paths in a use nobody named.
std::optional<Effects> cmake_tool_effects(const ProgramCall& call) {
  if (!text::equals_ignore_ascii_case(call.name, "cmake") || call.args.size() < 2 ||
      call.args[0].value != "-E") {
    return std::nullopt;
  }
  const std::string_view tool = call.args[1].value;
  const std::span<const ShellWord> rest = call.args.subspan(2);
  CheckContext& context = call.context;
  if (tool == "rm" || tool == "remove" || tool == "remove_directory") {
    return Effects{call.does(EffectKind::kDestroys, EffectClass::kDeletesFiles)};
  }
  const std::vector<const ShellWord*> files = operands(rest, "");
  if (tool.starts_with("copy") || tool.starts_with("create_")) {
    if (files.empty()) return Effects{};
    Effects effects = call.on_each(EffectKind::kReads, std::span(files).first(files.size() - 1));
    effects.push_back(call.on_folder(EffectKind::kReplaces, *files.back()));
    return effects;
  }
  if (tool == "rename") return call.on_each(EffectKind::kReplaces, files);
  if (tool == "touch" || tool == "touch_nocreate" || tool == "make_directory") {
    Effects effects;
    for (const ShellWord* file : files) {
      effects.push_back(call.on_folder(EffectKind::kWrites, *file));
    }
    return effects;
  }
  if (tool == "time") return command_word_effects(call.command, rest, context);
  if (tool == "tar" && !rest.empty()) {
    // `cmake -E tar cf ARCHIVE FILE…` writes ARCHIVE; `xf` unpacks where it works; `tf` lists.
    const std::string_view letters = rest[0].value;
    const std::vector<const ShellWord*> archive = operands(rest.subspan(1), "");
    if (letters.find('c') != std::string_view::npos && !archive.empty()) {
      return Effects{call.on(EffectKind::kWrites, *archive.front())};
    }
    if (letters.find('x') != std::string_view::npos) {
      return Effects{path_effect(EffectKind::kWrites, {context.folder, true},
                                 EffectClass::kOutsidePath, call.words())};
    }
    return Effects{};
  }
  if (tool == "chdir" && !rest.empty()) {
    const std::optional<fs::path> before = context.folder;
    context.folder = resolved_path(rest[0], context);
    Effects effects = command_word_effects(call.command, rest.subspan(1), context);
    context.folder = before;
    return effects;
  }
  if (tool == "env") {
    std::size_t i = 0;
    while (i < rest.size() &&
           (rest[i].value.starts_with("-") || rest[i].value.find('=') != std::string::npos)) {
      if (rest[i++].value == "--") break;
    }
    return command_word_effects(call.command, rest.subspan(i), context);
  }
  constexpr std::string_view kReadingTools =
      "cat compare_files echo echo_append capabilities environment md5sum sha1sum sha224sum "
      "sha256sum sha384sum sha512sum sleep true false";
  if (names_one(kReadingTools, tool)) return Effects{};
  return named_paths(EffectKind::kUnknown, call.name, rest, context);
}

// `make install`, `ninja install`, `cmake --install`: the files go where DESTDIR, PREFIX or
// --prefix say, by default under /usr/local.
std::optional<Effect> install_effect(const ProgramCall& call) {
  const std::span<const ShellWord> args = call.args;
  const bool install_target = std::any_of(args.begin(), args.end(), [](const ShellWord& word) {
    return word.value == "install" || word.value == "uninstall" || word.value == "--install";
  });
  if (!install_target) return std::nullopt;
  std::optional<ShellWord> into;
  for (const std::string_view variable : {"PREFIX", "DESTDIR"}) {
    if (std::optional<ShellWord> value = assigned(call.prefix, variable)) into = value;
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view value = args[i].value;
    for (const std::string_view setting : {"DESTDIR=", "PREFIX=", "prefix=", "--prefix="}) {
      if (value.starts_with(setting)) {
        into = ShellWord{args[i].raw, std::string(value.substr(setting.size())), args[i].expands};
      }
    }
    if (value == "--prefix" && i + 1 < args.size()) into = args[i + 1];
  }
  if (!into)
    return path_effect(EffectKind::kActsIn, Spot{"/usr/local"}, EffectClass::kOutsidePath,
                       call.words());
  return call.on(EffectKind::kActsIn, *into);
}

// Whether a build tool or package manager's call only asks or pretends: its dry runs, queries
// and read-only subcommands. A quiet option may name its value ("-t targets": the first such
// option decides, as ninja hands what follows its tool to the tool), a quiet subcommand that
// nothing follows it ("run $": npm lists the scripts).
bool only_asks(const FolderProgram& program, std::span<const ShellWord> args) {
  const ReadArguments read = read_arguments(args, program.syntax);
  for (const OptionWord& option : read.options) {
    if (is_exactly_one_of(program.quiet_options, option.name)) return true;
    const std::string named = option.name + " ";
    if (option.value && std::ranges::any_of(program.quiet_options, [&](std::string_view quiet) {
          return quiet.starts_with(named);
        })) {
      return is_exactly_one_of(program.quiet_options, named + option.value->value);
    }
  }
  const std::string_view verb = subcommand(read);
  const bool fixes =
      verb == "audit" && read.operands.size() > 1 && read.operands[1]->value == "fix";
  const bool alone = read.operands.size() == 1 &&
                     is_exactly_one_of(program.quiet_subcommands, std::string(verb) + " $");
  return (is_exactly_one_of(program.quiet_subcommands, verb) && !fixes) || alone;
}

}  // namespace

std::optional<FolderMove> folder_options_move(std::string_view name,
                                              std::span<const ShellWord> args,
                                              std::span<const ShellWord> prefix,
                                              const CheckContext& context) {
  const FolderProgram* program = find_folder_program(name);
  if (program == nullptr) return std::nullopt;
  const ReadArguments read = read_arguments(args, program->syntax);
  CheckContext moved = context;
  bool named = false;
  std::vector<Spot> work_folders;
  for (const OptionWord& option : read.options) {
    for (const FolderOption& folder : program->folders) {
      if (!names_option(option, folder) || !option.value) continue;
      named = true;
      const std::optional<fs::path> path = named_folder(*option.value, folder.role, moved);
      if (folder.role == FolderRole::kWorkFolder) {
        work_folders.push_back({path, true});
      } else {
        moved.folder = path;
      }
    }
  }
  if (program->chroot_operand && !read.operands.empty()) {
    named = true;
    moved.folder = resolved_path(*read.operands[0], context);
  }
  for (const ShellWord& folder : variable_folders(program->folder_variables, prefix)) {
    named = true;
    work_folders.push_back({resolved_path(folder, moved), true});
  }
  if (!named) return std::nullopt;
  return FolderMove{moved.folder, std::move(work_folders)};
}

Report folder_work_effects(const ProgramCall& call) {
  Effects effects = pip_effects(call);
  if (std::optional<Effects> tool = cmake_tool_effects(call)) {
    append(effects, std::move(*tool));
    return known(std::move(effects));
  }
  const FolderProgram* program = find_folder_program(call.name);
  if (program == nullptr || !program->rewrites_folder) return partly(std::move(effects));
  // A dry run or a query leaves the folder it acts in as it was; else what it builds, installs
  // or cleans lands there. What a package manager is given is judged by the general rule.
  if (only_asks(*program, call.args)) return known(std::move(effects));
  append(effects, call.acts_in());
  if (!program->builds) return partly(std::move(effects));
  if (program->installs) {
    if (std::optional<Effect> install = install_effect(call)) effects.push_back(*install);
  }
  return known(std::move(effects));
}

}  // namespace quenlow::services::command_safety
