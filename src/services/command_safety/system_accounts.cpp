// Users, groups and their accounts, and the keys and secrets kept for them. Each row names its
// read-only uses; every other use changes the machine (system_programs.h).
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "services/command_safety/option_words.h"
#include "services/command_safety/system_programs.h"

namespace quenlow::services::command_safety {
namespace {

// The files `ssh-keygen` writes: a new key (the -f file, else one in ~/.ssh) and its .pub, the
// known_hosts it rewrites (-R, -H), the key whose passphrase or comment it changes (-p, -c), the
// host keys of -A, certificates and signatures beside their files (-s, -Y sign), the keys -K
// downloads into the folder. Printing, finding and verifying write nothing.
Effects ssh_keygen_writes(std::span<const ShellWord> args, CheckContext& context) {
  const ReadArguments read = read_arguments(args, {.value_letters = "abCDEFfGIJjmMNnOPrRsStVwYZz"});
  for (const char letter : std::string_view("lyFLQBDrei")) {
    if (read.has(letter) && !read.has('R')) return {};
  }
  const std::vector<ShellWord> files = read.values('f');
  const std::string key = files.empty() ? "~/.ssh/id_key" : files.back().value;
  std::vector<std::string> written;
  const std::vector<ShellWord> operation = read.values('Y');
  if (!operation.empty()) {
    if (operation.back().value != "sign") return {};
    for (const ShellWord* file : read.operands) written.push_back(file->value + ".sig");
  } else if (read.has('A')) {
    return {effect(EffectKind::kChangesSystem, EffectClass::kSystem, "ssh-keygen -A")};
  } else if (read.has('R') || read.has('H')) {
    written.push_back(files.empty() ? "~/.ssh/known_hosts" : key);
  } else if (read.has('s')) {
    for (const ShellWord* file : read.operands) written.push_back(file->value + "-cert.pub");
  } else if (read.has('K')) {
    written.push_back(".");
  } else if (read.has('M')) {
    for (const ShellWord* file : read.operands) written.push_back(file->value);
  } else {
    written.push_back(key);
    if (!read.has('p') && !read.has('c') && !read.has('k')) written.push_back(key + ".pub");
  }
  Effects effects;
  for (const std::string& path : written) {
    append(effects,
           rewritten(path, EffectKind::kWrites, EffectClass::kSystem, "ssh-keygen", context));
  }
  return effects;
}

Report ssh_keygen_effects(const ProgramCall& call) {
  return known(ssh_keygen_writes(call.args, call.context));
}

// gpg deleting keys (`--delete-key`, `--delete-secret-keys`, …), and writing its output: a file
// it decrypts, signs or exports.
Report gpg_effects(const ProgramCall& call) {
  const std::span<const ShellWord> args = call.args;
  const bool deletes = std::any_of(args.begin(), args.end(), [](const ShellWord& word) {
    return word.value.starts_with("--delete-");
  });
  if (deletes) return known({call.does(EffectKind::kChangesSystem, EffectClass::kSystem)});
  Effects effects;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    std::optional<std::string> file;
    if ((arg == "-o" || arg == "--output") && i + 1 < args.size()) file = args[++i].value;
    if (arg.starts_with("--output=")) file = std::string(arg.substr(9));
    if (file) {
      append(effects,
             rewritten(*file, EffectKind::kWrites, EffectClass::kOutsidePath, "gpg", call.context));
    }
  }
  return known(std::move(effects));
}

constexpr auto kAccountPrograms = std::to_array<SystemProgram>({
    // Users and groups.
    {.names = "useradd adduser usermod groupadd addgroup groupmod gpasswd chpasswd newusers vipw "
              "vigr chfn pwconv pwunconv grpconv grpunconv sysadminctl smbpasswd deluser delgroup"},
    // Lock-outs: the tallies of failed logins, and the records of the last ones.
    {.names = "faillock", .values = "--user --dir", .reads = "$", .changes = "--reset"},
    {.names = "pam_tally2 pam_tally",
     .values = "-u --user -f --file",
     .reads = "$",
     .changes = "-r, --reset"},
    {.names = "faillog",
     .values = "-u --user -l --lock-secs -m --maximum -t --time -R --root",
     .reads = "$, *",
     .changes = "-r, --reset, -l, --lock-secs, -m, --maximum"},
    {.names = "lastlog",
     .values = "-u --user -b --before -t --time -R --root",
     .reads = "$, *",
     .changes = "-C, --clear, -S, --set"},
    {.names = "pwck grpck", .reads = "-r, --read-only"},
    {.names = "pwpolicy", .reads = "-get*, -authentication-allowed"},
    {.names = "chsh", .reads = "-l, --list-shells"},
    {.names = "chage", .reads = "-l, --list"},
    {.names = "visudo", .reads = "-c, --check"},
    {.names = "dscl", .reads = "-read, -list, -search, -readall, -readpl, -help"},
    {.names = "net",
     .reads = "user $, users $, localgroup $, share $, start $, view, config, statistics, "
              "session $, use $, accounts $, help"},

    // Keys and secrets.
    {.names = "ssh-keygen", .check = ssh_keygen_effects},
    {.names = "gpg gpg2", .check = gpg_effects},
    {.names = "ssh-add", .reads = "-l, -L, -T", .kept = "$, *", .changes = "-d, -D"},
    {.names = "secret-tool", .reads = "lookup, search"},
    {.names = "keyctl",
     .reads = "show, list, rlist, describe, rdescribe, print, read, pipe, timeout $"},
    // macOS's keychains.
    {.names = "security",
     .reads = "find-*, dump-*, show-*, get-*, verify-*, list-smartcards, error, help, cms, export, "
              "list-keychains, default-keychain, login-keychain",
     .changes = "list-keychains -s, default-keychain -s, login-keychain -s",
     .writes = "-o"},
});

}  // namespace

Effects passwd_account_effects(std::span<const ShellWord> args, const std::string& words) {
  const ReadArguments read = read_arguments(args, {.value_letters = "nxwiPR"});
  constexpr std::string_view kLetters = "ludenxwi";
  constexpr std::string_view kNames[] = {"--lock",    "--unlock",  "--delete",   "--expire",
                                         "--mindays", "--maxdays", "--warndays", "--inactive"};
  for (std::size_t i = 0; i < kLetters.size(); ++i) {
    if (read.has(kLetters[i], kNames[i])) {
      return {effect(EffectKind::kChangesSystem, EffectClass::kSystem, words)};
    }
  }
  return {};
}

std::span<const SystemProgram> account_programs() {
  return kAccountPrograms;
}

}  // namespace quenlow::services::command_safety
