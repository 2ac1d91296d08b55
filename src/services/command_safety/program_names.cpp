#include "services/command_safety/program_names.h"

#include <array>

#include "services/command_safety/command_check.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

constexpr std::array<std::string_view, 35> kListedPrograms = {
    "rm",       "rmdir",    "del",     "remove-item", "rd",       "erase",    "shred",
    "unlink",   "deltree",  "format",  "dd",          "mkfs",     "fdisk",    "parted",
    "diskpart", "shutdown", "reboot",  "halt",        "poweroff", "init",     "systemctl",
    "chmod",    "chown",    "passwd",  "userdel",     "groupdel", "iptables", "ifconfig",
    "route",    "kill",     "killall", "pkill",       "taskkill", "reg",      "sc"};

constexpr std::array<std::string_view, 12> kDiskTools = {
    "mke2fs", "mkswap", "mkdosfs", "mkntfs", "mkexfatfs", "mkfatfs",
    "wipefs", "sfdisk", "sgdisk",  "gdisk",  "cfdisk",    "blkdiscard"};

}  // namespace

std::span<const std::string_view> listed_programs() {
  return kListedPrograms;
}

std::span<const std::string_view> disk_tools() {
  return kDiskTools;
}

bool is_dangerous_program(std::string_view name) {
  constexpr std::string_view kMkfsFamily = "mkfs.";
  return is_one_of_ignoring_case(kListedPrograms, name) ||
         is_one_of_ignoring_case(kDiskTools, name) ||
         (name.size() > kMkfsFamily.size() &&
          text::equals_ignore_ascii_case(name.substr(0, kMkfsFamily.size()), kMkfsFamily));
}

}  // namespace quenlow::services::command_safety
