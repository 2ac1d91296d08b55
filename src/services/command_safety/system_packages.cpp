// Packages and tool-chains outside the project: the system's package managers, the language
// package managers' global installs and settings, and the tool-chain and version managers. Each
// row names its read-only uses and the installs kept running; every other use changes the
// machine (system_programs.h).
#include <array>

#include "services/command_safety/system_programs.h"

namespace quenlow::services::command_safety {
namespace {

// .kept is tried after every other list, so a kept install can still be overruled. `apt install
// foo bar-` fits "install ... *-": "..." skips foo, "*-" takes bar-, and the removal counts as a
// change, while `apt install foo` is kept. In the same way `mise use node` is kept and `mise use
// -g node` is a change. `apt remove foo` is in no list and falls through to a change. The emerge,
// xbps-install and sdkmanager rows keep "$, *", so there an unlisted option passes as kept, and
// one that removes things must be named in .changes.
constexpr auto kPackagePrograms = std::to_array<SystemProgram>({
    // Packages and tool-chains outside the project.
    {.names = "apt apt-get aptitude",
     .values = "-o -c -t -a --option --config-file --target-release --host-architecture",
     .reads = "list, search, show, showsrc, policy, depends, rdepends, changelog, download, "
              "source, check, moo, help, -s, --recon",
     .kept = "install, reinstall, update, upgrade, build-dep",
     .changes = "install ... *-"},
    {.names = "apt-mark",
     .reads = "showmanual, showauto, showhold, list, showinstall, showremove, showpurge"},
    {.names = "apt-key", .reads = "list, finger, fingerprint, export, exportall"},
    {.names = "add-apt-repository dpkg-reconfigure"},
    {.names = "dpkg",
     .values = "--root --admindir --instdir",
     .reads = "-l, --list, -L, --listfiles, -s, --status, -S, --search, -p, --print-avail, -c, "
              "--contents, -I, --info, --get-selections, --print-architecture, "
              "--print-foreign-architectures, --compare-versions, --audit, -C, -V, --verify, -f, "
              "--field",
     .kept = "-i, --install, --unpack"},
    {.names = "snap",
     .reads = "list, info, find, search, version, changes, tasks, services, logs, connections, "
              "interfaces, known, whoami, help, aliases, model, warnings",
     .kept = "install, refresh"},
    {.names = "flatpak",
     .reads = "list, info, search, remotes, remote-ls, history, ps, documents, permissions, "
              "remote-info, help",
     .kept = "install, update, upgrade"},
    {.names = "yum dnf microdnf tdnf",
     .reads = "list, info, search, provides, whatprovides, repolist, repoquery, history, "
              "check-update, deplist, repoinfo, help, --assumeno",
     .kept = "install, update, upgrade, makecache, groupinstall, group install, reinstall, "
             "localinstall"},
    {.names = "zypper",
     .reads = "search, se, info, if, list-updates, lu, packages, pa, repos, lr, patches, products, "
              "-D",
     .kept = "install, in, update, up, refresh, ref"},
    {.names = "pacman yay paru",
     .reads = "-Q, -F, -T, -p, --print, --query, --files, --deptest",
     .kept = "-S, -U, --sync, --upgrade"},
    {.names = "apk",
     .reads = "info, search, list, policy, stats, version, dot, audit, -s",
     .kept = "add, update, upgrade, fix"},
    {.names = "brew",
     .reads = "$, list, ls, info, search, desc, deps, uses, leaves, outdated, config, doctor, "
              "commands, log, options, tap-info, shellenv, home, services list, --prefix, "
              "--cellar, --cache, --repo, -n, help",
     .kept = "install, upgrade, update, reinstall, fetch"},
    {.names = "port",
     .reads = "installed, list, search, info, deps, contents, outdated, echo, version, -y",
     .kept = "install, upgrade, selfupdate, sync"},
    {.names = "nix-env", .reads = "-q, --query", .kept = "-i, --install, -u, --upgrade"},
    {.names = "nix",
     .reads = "search, show-config, flake show, flake metadata, flake check, eval, path-info, "
              "why-depends, log, help, store ls, store cat, hash",
     .kept = "build, develop, shell, run, profile install, profile upgrade, flake update, "
             "flake lock",
     .runs = "develop @-c, develop @--command, shell @-c, shell @--command"},
    {.names = "nix-collect-garbage"},
    {.names = "nix-channel", .reads = "--list"},
    {.names = "nix-store", .reads = "-q, --query, --verify, --dump, -l, --read-log"},
    {.names = "choco", .reads = "list, search, info, outdated, find", .kept = "install, upgrade"},
    {.names = "winget",
     .reads = "list, search, show, source list, find",
     .kept = "install, upgrade"},
    {.names = "scoop",
     .reads = "list, search, info, status, which, prefix, cat, home, checkup, help",
     .kept = "install, update"},
    {.names = "rpm",
     .reads = "-q, --query, -V, --verify, --test, -E, --eval, --showrc, --checksig, -K",
     .kept = "-i, --install, -U, --upgrade, -F, --freshen"},
    {.names = "pkg",
     .reads = "info, search, query, audit, version, which, stats, list, -n",
     .kept = "install, update, upgrade"},
    {.names = "emerge",
     .reads = "-s, --search, -S, --searchdesc, --info",
     .kept = "$, *",
     .changes = "-C, --unmerge, -c, --depclean, --prune, -P",
     .dry_runs = "-p"},
    {.names = "xbps-install", .reads = "-n", .kept = "$, *"},
    {.names = "xbps-remove", .reads = "-n"},
    {.names = "eopkg",
     .reads = "list-installed, li, list-available, la, info, search, sr, history, hs, check, help",
     .kept = "install, it, upgrade, up, update-repo, ur"},
    {.names = "opkg",
     .reads = "list, list-installed, list-upgradable, info, search, status, files, depends, "
              "whatdepends",
     .kept = "install, update, upgrade"},
    {.names = "mas",
     .reads = "list, outdated, search, info, account, version, help",
     .kept = "install, upgrade"},
    {.names = "softwareupdate", .reads = "-l, --list, --history", .kept = "-i, --install"},
    {.names = "guix",
     .reads = "search, show, describe, package --list-installed, package -I, help",
     .kept = "install, pull, shell, build"},
    {.names = "pip",
     .reads = "list, freeze, show, check, search, download, index, inspect, debug, hash, help, "
              "wheel, config list, config get, config debug, cache list, cache info, cache dir",
     .kept = "install"},
    {.names = "pipx",
     .reads = "list, environment, help",
     .kept = "install, upgrade, upgrade-all, inject, run"},
    {.names = "uv",
     .scope = "pip, tool, python, cache, self",
     .reads = "pip list, pip freeze, pip show, pip check, pip tree, tool list, tool dir, "
              "python list, python find, python dir, cache dir, self version",
     .kept = "pip install, pip sync, pip compile, tool install, tool upgrade, tool run, "
             "python install, python pin"},
    {.names = "npm pnpm poetry",
     .scope = "config",
     .reads = "config get, config list, config ls, config --list, config $, config * $",
     .kept = "config * --location=project, config --local, config * --local"},
    {.names = "npm pnpm bun",
     .scope = "-g, --global, --location=global",
     .values = "-C -w --location --prefix --workspace",
     .reads = "ls, list, ll, la, outdated, view, info, root, prefix, bin, config get, config list, "
              "get, doctor, explain, why, help, search, fund, query, audit",
     .kept = "install, i, add, update, up, upgrade, link, ln, exec, x"},
    {.names = "yarn",
     .scope = "global",
     .reads = "global list, global bin, global dir",
     .kept = "global add, global upgrade"},
    {.names = "gem",
     .reads = "list, search, info, query, spec, contents, dependency, environment, which, help, "
              "outdated, sources $, sources --list, -d",
     .kept = "install, update"},
    {.names = "cargo", .scope = "install, uninstall", .reads = "--list", .kept = "install"},
    {.names = "go",
     .scope = "clean, install",
     .kept = "clean, install",
     .changes = "-modcache, -cache, -testcache, -fuzzcache"},
    // Tool-chain and version managers: an install and the version a project or a shell uses
    // are kept; uninstalls, the user's default versions and their own removal change the
    // machine.
    {.names = "rustup",
     .reads = "show, which, toolchain list, target list, component list, check, doc, help, "
              "completions, override list, default $",
     .kept = "toolchain install, toolchain add, target add, component add, update, install, "
             "override set, toolchain link",
     .runs = "run *"},
    {.names = "nvm",
     .reads = "$, ls, list, ls-remote, current, which, version, alias $, version-remote, "
              "cache dir, help",
     .kept = "install, use, run, deactivate",
     .runs = "exec *, exec"},
    {.names = "pyenv rbenv nodenv goenv jenv",
     .reads = "$, versions, version, which, whence, root, prefix, commands, install --list, "
              "install -l, help, completions",
     .kept = "install, local, shell, rehash",
     .runs = "exec"},
    {.names = "asdf",
     .reads = "list, current, where, which, plugin list, info, version, help, latest",
     .kept = "install, local, set, reshim",
     .runs = "exec",
     .changes = "set -u, set --home"},
    {.names = "mise rtx",
     .reads = "ls, list, current, where, which, doctor, env, bin-paths, ls-remote, latest, "
              "outdated, plugins ls, plugins list, plugins ls-remote, tasks, tasks ls, "
              "tasks info, settings get, settings ls, config ls, config get, version, help, "
              "completion, search, registry",
     .kept = "install, i, use, u, exec, x, run, r, watch, w, activate, hook-env, shell, reshim, "
             "tasks run",
     .runs = "exec --, x --",
     .changes = "use -g, use --global, exec -c, exec --command, x -c, x --command"},
    {.names = "volta",
     .values = "--node --npm --yarn --pnpm",
     .reads = "list, ls, which, help, completions",
     .kept = "install, pin, fetch",
     .runs = "run"},
    {.names = "fnm",
     .values = "--using",
     .reads = "list, ls, list-remote, ls-remote, current, env, completions, help",
     .kept = "install, i, use",
     .runs = "exec"},
    {.names = "ghcup",
     .reads = "list, whereis, debug-info, --numeric-version, changelog, tool-requirements, help",
     .kept = "install"},
    {.names = "corepack",
     .reads = "help",
     .kept = "use, install, up, pack, prepare",
     .runs = "@ npm, @ npx, @ pnpm, @ pnpx, @ yarn, @ yarnpkg",
     .changes = "install -g, install --global, prepare --activate"},
    {.names = "juliaup", .reads = "status, st, list, ls, help", .kept = "add, update, up"},
    {.names = "proto",
     .values = "--to",
     .reads = "list, ls, list-remote, ls-remote, bin, status, outdated, plugin list, plugin info, "
              "debug, diagnose, help, completions",
     .kept = "install, i, use, pin",
     .runs = "run",
     .changes = "pin --global, pin --to=global, pin --to=user"},
    {.names = "rvm",
     .reads = "list, ls, current, info, help",
     .kept = "install, use",
     .runs = "* do",
     .changes = "--default"},
    {.names = "tfenv tgenv", .reads = "list, list-remote, version-name, help", .kept = "install"},
    {.names = "sdkmanager",
     .values = "--sdk_root --channel",
     .reads = "--list, --list_installed, --version",
     .kept = "$, *",
     .changes = "--uninstall",
     .writes = "--sdk_root"},
    {.names = "xcode-select", .reads = "-p, --print-path, -v, --version"},
    {.names = "sdk",
     .reads = "list, ls, current, c, version, v, help, h, env",
     .kept = "install, i, use, u"},
    {.names = "conda mamba micromamba",
     .values = "-n --name -p --prefix --cwd",
     .reads = "list, info, search, env list, env export, config --show, config --get, help, -d",
     .kept = "install, create, update, upgrade, activate, deactivate, env create, env update",
     .runs = "run"},
    {.names = "dotnet",
     .scope = "tool, workload",
     .reads = "tool list, tool search, workload list, workload search",
     .kept = "tool install, tool update, tool restore, tool run, workload install, "
             "workload update, workload restore"},
});

}  // namespace

// A row with a scope answers only for calls that fit it, and the first row of a name whose scope
// holds decides. The npm config row therefore stands before the global one: `npm config get x -g`
// is judged by the first, `npm install -g x` skips it and is kept by the second, and a plain `npm
// install` fits neither, so SystemPrograms::effects returns none instead of reporting a change.
// `cargo build` and `go build` fall outside their scopes in the same way. A row without a scope
// placed ahead of these would take every call of that name.
std::span<const SystemProgram> package_programs() {
  // .runs is tried after .changes but before .reads and .kept, and hands the inner command on to
  // be judged itself. It starts after the operands the use took (`rustup run stable cargo build`
  // gives `cargo build`), at the "@" (`corepack npm install` gives `npm install`), after the
  // option in "@-c", or after "--". Each use that fits is judged: `nvm exec 18 node app.js` is
  // read both from 18 and from node, as the version is optional. conda's -n must be in .values, or
  // `conda run -n env python` would start at env.
  return kPackagePrograms;
}

}  // namespace quenlow::services::command_safety
