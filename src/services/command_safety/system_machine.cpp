// The machine's own settings: the kernel, its modules and boot, the security policy, the time,
// the desktop and the hardware (displays, sound, radios, power). Each row names its read-only
// uses; every other use changes the machine (system_programs.h).
#include <array>

#include "services/command_safety/system_programs.h"

namespace quenlow::services::command_safety {
namespace {

constexpr auto kMachinePrograms = std::to_array<SystemProgram>({
    // Kernel settings, boot and the security policy.
    {.names = "sysctl", .reads = "-a, --all, *", .changes = "-w, --write, -p, --load, --system"},
    {.names = "modprobe",
     .reads = "-n, -c, --showconfig, --show-depends, -D, -R, --resolve-alias",
     .kept = "*",
     .changes = "-r, --remove",
     .dry_runs = "-n"},
    {.names = "insmod rmmod kexec grub-install update-grub setenforce aa-enforce aa-complain "
              "aa-disable update-initramfs dracut mkinitcpio locale-gen update-locale "
              "update-ca-certificates"},
    {.names = "depmod", .reads = "-n"},
    {.names = "dmesg",
     .values = "-f -F -l -n -s",
     .reads = "$",
     .changes = "-c, -C, --clear, --read-clear, -D, --console-off, -E, --console-on, -n, "
                "--console-level"},
    {.names = "grub-mkconfig grub2-mkconfig", .reads = "$", .changes = "-o, --output"},
    {.names = "efibootmgr",
     .reads = "$",
     .changes = "-a, -A, -b, -B, -c, -C, -D, -n, -N, -o, -O, -t, -T, -w"},
    {.names = "bcdedit", .reads = "$, /enum, /v"},
    {.names = "mokutil",
     .reads = "--list-enrolled, --list-new, --list-delete, --sb-state, --test-key, -l, -N, -D"},
    {.names = "tune2fs", .reads = "-l"},
    {.names = "auditctl", .reads = "-l, -s"},
    {.names = "ldconfig", .reads = "-p, --print-cache"},
    {.names = "localectl",
     .reads = "$, status, list-locales, list-keymaps, list-x11-keymap-models, "
              "list-x11-keymap-layouts"},
    {.names = "update-alternatives alternatives",
     .reads = "--display, --query, --list, --get-selections"},
    {.names = "trust", .reads = "list, dump"},
    {.names = "setsebool"},
    {.names = "semanage", .reads = "-l, --list, -E, --extract"},

    // Time.
    {.names = "date", .values = "-d -f -r -I", .reads = "$, +*", .changes = "-s, --set"},
    {.names = "timedatectl",
     .reads = "$, status, show, list-timezones, timesync-status, show-timesync"},
    {.names = "hwclock",
     .reads = "$, -r, --show, --get, --test",
     .changes = "-w, --systohc, -s, --hctosys, --set, -a, --adjust, --systz"},
    {.names = "ntpdate", .reads = "-q"},
    {.names = "chronyc",
     .reads = "tracking, sources, sourcestats, activity, ntpdata, clients, serverstats, rtcdata, "
              "smoothing, selectdata, authdata, waitsync, help"},
    {.names = "rdate", .reads = "-p"},

    // The desktop and the hardware: settings, displays, sound, radios, power.
    {.names = "gsettings",
     .reads = "get, list-schemas, list-relocatable-schemas, list-keys, list-children, "
              "list-recursively, range, describe, writable, monitor, help"},
    {.names = "dconf", .reads = "read, list, dump, watch, help"},
    {.names = "defaults", .reads = "read, read-type, domains, find, help"},
    {.names = "xdg-mime", .reads = "query"},
    {.names = "xdg-settings", .reads = "get, check, --list"},
    {.names = "rfkill", .reads = "$, list, event, -J, --json"},
    {.names = "ethtool",
     .reads = "* $, -i, -S, -k, -a, -c, -g, -l, -d, -e, -P, -T, -m, --show-*, --driver, "
              "--statistics, --module-info",
     .changes = "-s, -K, -A, -C, -G, -L, -E, -f, -r, -p, -W, -U, -N, -X, --change, --features, "
                "--offload, --pause, --coalesce, --set-*, --flash, --negotiate, --identify, "
                "--reset, --change-eeprom"},
    {.names = "setxkbmap", .reads = "-query, -print, -help, -version"},
    {.names = "xrandr",
     .reads = "$, -q, --query, --listmonitors, --listactivemonitors, --listproviders, --current, "
              "--version"},
    {.names = "pactl", .reads = "list, info, stat, get-*, subscribe, help"},
    {.names = "amixer",
     .reads = "$, scontrols, scontents, controls, contents, get, sget, cget, info"},
    {.names = "cpupower", .reads = "frequency-info, idle-info, info, monitor, help"},
    {.names = "nvidia-smi",
     .reads = "$, *",
     .changes = "-pm, --persistence-mode, -pl, --power-limit, -ac, --applications-clocks, -rac, "
                "--reset-applications-clocks, -r, --gpu-reset, -c, --compute-mode, -e, "
                "--ecc-config, -lgc, --lock-gpu-clocks, -rgc, --reset-gpu-clocks, -lmc, "
                "--lock-memory-clocks, -rmc, --reset-memory-clocks, -mig, --multi-instance-gpu, "
                "-am, --accounting-mode, -caa, --clear-accounted-apps, -p, --reset-ecc-errors"},
    {.names = "powerprofilesctl", .reads = "$, get, list, version"},
    {.names = "brightnessctl", .reads = "$, i, info, g, get, m, max, -l, --list"},
    {.names = "pmset", .reads = "-g"},
    {.names = "tmutil",
     .reads = "listbackups, status, destinationinfo, latestbackup, machinedirectory, version, "
              "help, compare, listlocalsnapshots"},
    {.names = "spctl csrutil", .reads = "status, --status, --assess, -a"},
    {.names = "systemsetup", .reads = "-get*, -help, -printCommands"},
});

}  // namespace

// Where a row reads "$, *", as nvidia-smi does, the usual default is turned round: an option
// missing from .changes passes as a read, so a new option that alters the machine has to be added
// there. In the other rows a missing use errs towards a change. Options listed in .values take the
// next word with them, which keeps it out of the operands: `date -d tomorrow` has none left and
// fits "$", and `date +%F` fits "+*", but a bare time given as an operand fits neither and counts
// as setting the clock.
std::span<const SystemProgram> machine_programs() {
  // The span refers to the constexpr array itself, so the row addresses that SystemPrograms keeps
  // stay valid for the whole run.
  return kMachinePrograms;
}

}  // namespace quenlow::services::command_safety
