// Calls of a destructive program that only print its help, its version or a list, or that are
// dry runs: `shred --help`, `dd --version`, `kill -l`, `fdisk -l`, `wipefs --no-act`, `del /?`.
// They change nothing, so they run unasked.
#include <algorithm>
#include <array>
#include <string>

#include "services/command_safety/command_check.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

struct InformationSpec {
  std::string_view name;
  bool short_help = false;     // `-h` asks for help
  bool short_version = false;  // `-V` asks for the version
  // Options that list (signals, for kill; partitions, for fdisk) and take any further words as
  // what to list.
  std::span<const std::string_view> lists = {};
  // Options that make any call a dry run, wherever they stand.
  std::span<const std::string_view> dry_runs = {};
  // For a program whose listing options stand anywhere among its others (`iptables -n -L`, `-vnL`):
  // the options that change something even beside a listing. Without them, `lists` must come
  // first.
  std::span<const std::string_view> changes_beside_lists = {};
};

constexpr std::array<std::string_view, 4> kKillLists = {"-l", "-L", "--list", "--table"};
constexpr std::array<std::string_view, 2> kLongAndShortList = {"-l", "--list"};
constexpr std::array<std::string_view, 6> kSfdiskLists = {"-l",     "--list", "-d",
                                                          "--dump", "-J",     "--json"};
constexpr std::array<std::string_view, 2> kSgdiskLists = {"-p", "--print"};
constexpr std::array<std::string_view, 2> kNoAct = {"-n", "--no-act"};
constexpr std::array<std::string_view, 2> kPasswdStatus = {"-S", "--status"};
constexpr std::array<std::string_view, 1> kMke2fsDryRun = {"-n"};
constexpr std::array<std::string_view, 2> kSgdiskDryRun = {"-P", "--pretend"};
constexpr std::array<std::string_view, 4> kIptablesLists = {"-L", "--list", "-S", "--list-rules"};
constexpr std::array<std::string_view, 20> kIptablesChanges = {
    "-A", "--append", "-D", "--delete",      "-I", "--insert",    "-R", "--replace",
    "-F", "--flush",  "-Z", "--zero",        "-N", "--new-chain", "-X", "--delete-chain",
    "-P", "--policy", "-E", "--rename-chain"};

constexpr std::array<InformationSpec, 22> kSpecs = {{
    {.name = "kill", .short_version = true, .lists = kKillLists},
    {.name = "killall", .short_version = true, .lists = kLongAndShortList},
    {.name = "pkill", .short_help = true, .short_version = true},
    {.name = "systemctl", .short_help = true},
    {.name = "iptables",
     .short_help = true,
     .short_version = true,
     .lists = kIptablesLists,
     .changes_beside_lists = kIptablesChanges},
    {.name = "fdisk", .short_help = true, .short_version = true, .lists = kLongAndShortList},
    {.name = "sfdisk",
     .short_help = true,
     .short_version = true,
     .lists = kSfdiskLists,
     .dry_runs = kNoAct},
    {.name = "cfdisk", .short_help = true, .short_version = true},
    {.name = "wipefs", .short_help = true, .short_version = true, .dry_runs = kNoAct},
    {.name = "mkswap", .short_help = true, .short_version = true},
    {.name = "blkdiscard", .short_help = true, .short_version = true},
    {.name = "parted", .short_help = true, .lists = kLongAndShortList},
    {.name = "passwd", .short_help = true, .lists = kPasswdStatus},
    {.name = "userdel", .short_help = true},
    {.name = "groupdel", .short_help = true},
    {.name = "route", .short_help = true, .short_version = true},
    {.name = "mke2fs", .short_version = true, .dry_runs = kMke2fsDryRun},
    {.name = "mkfs", .short_version = true},
    {.name = "sgdisk",
     .short_help = true,
     .short_version = true,
     .lists = kSgdiskLists,
     .dry_runs = kSgdiskDryRun},
    {.name = "gdisk", .short_help = true, .lists = kLongAndShortList},
    {.name = "shred"},
    {.name = "dd"},
}};

// Windows programs, which print their help for "/?".
constexpr std::array<std::string_view, 11> kWindowsPrograms = {
    "del",      "erase",    "rd",       "rmdir", "deltree", "format",
    "diskpart", "shutdown", "taskkill", "reg",   "sc"};

const InformationSpec* find_spec(std::string_view name) {
  const std::string lower = text::to_ascii_lower(name);
  // mkfs.ext2, .ext3 and .ext4 are mke2fs under other names.
  const bool ext = lower == "mkfs.ext2" || lower == "mkfs.ext3" || lower == "mkfs.ext4";
  const std::string_view family = ext                          ? "mke2fs"
                                  : lower.starts_with("mkfs.") ? "mkfs"
                                                               : std::string_view(lower);
  const auto it = std::find_if(kSpecs.begin(), kSpecs.end(),
                               [&](const InformationSpec& spec) { return spec.name == family; });
  return it == kSpecs.end() ? nullptr : &*it;
}

// The options a word gives: itself, or each letter of a cluster of short ones (`-nvL`).
bool gives_one_of(std::span<const std::string_view> options, std::string_view word) {
  if (word.starts_with("--")) return is_exactly_one_of(options, word.substr(0, word.find('=')));
  if (!word.starts_with('-')) return false;
  return std::ranges::any_of(word.substr(1), [&](char letter) {
    const std::string option{'-', letter};
    return is_exactly_one_of(options, option);
  });
}

bool any_gives_one_of(std::span<const std::string_view> options,
                      std::span<const std::string> args) {
  return std::ranges::any_of(args,
                             [&](const std::string& arg) { return gives_one_of(options, arg); });
}

}  // namespace

bool only_prints_information(std::string_view name, std::span<const std::string> args) {
  if (args.empty()) return false;
  const InformationSpec* spec = find_spec(name);
  if (spec != nullptr && std::ranges::any_of(args, [&](const std::string& arg) {
        return is_exactly_one_of(spec->dry_runs, arg);
      })) {
    return true;
  }
  // `iptables -t nat -n -L`: a listing wherever it stands, unless beside a change.
  if (spec != nullptr && !spec->changes_beside_lists.empty()) {
    if (any_gives_one_of(spec->changes_beside_lists, args)) return false;
    if (any_gives_one_of(spec->lists, args)) return true;
  }
  const bool windows = is_one_of_ignoring_case(kWindowsPrograms, name);
  for (const std::string& arg : args) {
    if (is_help_or_version(arg)) continue;
    if (windows && arg == "/?") continue;
    if (spec == nullptr) return false;
    if ((spec->short_help && arg == "-h") || (spec->short_version && arg == "-V")) continue;
    // `kill -l 9`, `kill --list=TERM`: what follows a listing option is what it lists.
    const std::string_view option = std::string_view(arg).substr(0, arg.find('='));
    return is_exactly_one_of(spec->lists, option);
  }
  return true;
}

}  // namespace quenlow::services::command_safety
