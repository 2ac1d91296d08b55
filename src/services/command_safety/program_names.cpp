/*
 * Answers by name alone whether a program is listed as dangerous, is a shell or runs commands as
 * the owner, and whether a word asks for help or version. The tables are constants, so calls share
 * no changing state and need no order. Names must come bare: "/bin/rm" is not the entry "rm".
 */
#include "services/command_safety/program_names.h"

#include <array>

#include "services/command_safety/command_check.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

// The size is written out: a name too many does not compile, while a size too large leaves empty
// names at the end.
constexpr std::array<std::string_view, 35> kListedPrograms = {
    "rm",       "rmdir",    "del",     "remove-item", "rd",       "erase",    "shred",
    "unlink",   "deltree",  "format",  "dd",          "mkfs",     "fdisk",    "parted",
    "diskpart", "shutdown", "reboot",  "halt",        "poweroff", "init",     "systemctl",
    "chmod",    "chown",    "passwd",  "userdel",     "groupdel", "iptables", "ifconfig",
    "route",    "kill",     "killall", "pkill",       "taskkill", "reg",      "sc"};

constexpr std::array<std::string_view, 12> kDiskTools = {
    "mke2fs", "mkswap", "mkdosfs", "mkntfs", "mkexfatfs", "mkfatfs",
    "wipefs", "sfdisk", "sgdisk",  "gdisk",  "cfdisk",    "blkdiscard"};

constexpr std::array<std::string_view, 10> kPosixShells = {"sh",   "bash", "dash", "zsh",  "ksh",
                                                           "mksh", "ash",  "csh",  "tcsh", "fish"};
constexpr std::array<std::string_view, 2> kPowerShells = {"powershell", "pwsh"};
constexpr std::array<std::string_view, 4> kOwnerRunners = {"sudo", "doas", "pkexec", "run0"};

}  // namespace

// The span views a constant that lives as long as the program, so callers may keep it.
std::span<const std::string_view> listed_programs() {
  return kListedPrograms;
}

std::span<const std::string_view> disk_tools() {
  return kDiskTools;
}

bool is_dangerous_program(std::string_view name) {
  constexpr std::string_view kMkfsFamily = "mkfs.";
  // The length test keeps out a bare "mkfs.": "mkfs.ext4" has 9 characters, more than 5, and its
  // first 5 match.
  return is_one_of_ignoring_case(kListedPrograms, name) ||
         is_one_of_ignoring_case(kDiskTools, name) ||
         (name.size() > kMkfsFamily.size() &&
          text::equals_ignore_ascii_case(name.substr(0, kMkfsFamily.size()), kMkfsFamily));
}

bool is_posix_shell(std::string_view name) {
  return is_one_of_ignoring_case(kPosixShells, name);
}

bool is_powershell(std::string_view name) {
  return is_one_of_ignoring_case(kPowerShells, name);
}

bool runs_as_owner(std::string_view name) {
  return is_one_of_ignoring_case(kOwnerRunners, name);
}

// Unlike the program names, these must match exactly: "--HELP" and "-h" give false.
bool is_help_or_version(std::string_view word) {
  return word == "--help" || word == "--version";
}

}  // namespace quenlow::services::command_safety
