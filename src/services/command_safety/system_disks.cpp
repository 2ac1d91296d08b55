// Mounts, swap, disks and volumes. Each row names its read-only uses and dry runs; every other
// use changes the machine (system_programs.h).
#include <array>

#include "services/command_safety/system_programs.h"

namespace quenlow::services::command_safety {
namespace {

// Uses are comma-separated patterns. Plain words match the call's leading operands in order, a
// word with a dash matches an option anywhere in the call, and "$" requires that no operand is
// left. A change outranks a read: `mount -a` has no operands and so fits "$", but .changes is
// tried first and reports a change. Without that entry it would pass as a listing. Operands after
// a matched use are ignored, so "fi show" also covers `btrfs fi show /mnt`, while `btrfs fi
// resize` fits no read and counts as a change. Split literals need their trailing space or comma,
// or two entries fuse into one.
constexpr auto kDiskPrograms = std::to_array<SystemProgram>({
    // Mounts and swap.
    {.names = "mount",
     .reads = "$, -l, --show-labels",
     .changes = "-a, --all, --bind, --rbind, --move, -o, --options"},
    {.names = "umount fusermount fusermount3 sshfs swapoff"},
    {.names = "swapon", .reads = "$, --show, -s, --summary", .changes = "-a, --all"},
    {.names = "losetup",
     .reads = "$, -l, --list, -a, --all, -j, --associated",
     .changes = "-f, --find, -d, --detach, -D, --detach-all, -c, --set-capacity"},
    {.names = "cryptsetup", .reads = "status, luksDump, isLuks, luksUUID, tcryptDump, benchmark"},
    {.names = "udisksctl", .reads = "status, info, dump, monitor, help"},

    // Disks and volumes.
    {.names = "pvcreate pvremove pvresize pvmove pvchange vgcreate vgremove vgextend vgreduce "
              "vgchange vgrename vgmerge vgsplit vgimport vgexport lvcreate lvremove lvextend "
              "lvreduce lvresize lvrename lvchange lvconvert mkswap badblocks eject partprobe "
              "zramctl hdparm"},
    {.names = "lvm",
     .reads = "pvs, vgs, lvs, pvdisplay, vgdisplay, lvdisplay, pvscan, vgscan, lvscan, version, "
              "help, lvmdiskscan"},
    {.names = "mdadm", .reads = "--detail, -D, --examine, -E, --query, -Q, --detail-platform"},
    {.names = "zpool", .reads = "list, status, iostat, get, history, events, version, help"},
    {.names = "zfs",
     .reads = "list, get, holds, diff, userspace, groupspace, projectspace, version, help"},
    {.names = "btrfs",
     .reads = "filesystem show, fi show, filesystem df, fi df, filesystem usage, fi usage, "
              "subvolume list, subvol list, su list, subvolume show, subvol show, device stats, "
              "dev stats, device usage, scrub status, balance status, qgroup show, property get, "
              "prop get, inspect-internal, version, help"},
    {.names = "smartctl",
     .reads = "-a, -i, -H, -A, -x, -l, -c, --all, --info, --health, --attributes, --xall, --log, "
              "--scan, --scan-open, --capabilities",
     .changes = "-s, --smart, -t, --test, -o, --offlineauto, -S, --saveauto, -X, --abort, --set"},
    {.names = "nvme",
     .reads = "list, id-ctrl, id-ns, smart-log, error-log, fw-log, list-subsys, list-ns, "
              "show-regs, get-feature, version, help"},
    {.names = "fsck e2fsck fsck.ext2 fsck.ext3 fsck.ext4 fsck.vfat fsck.xfs", .reads = "-n, -N"},
    {.names = "resize2fs", .reads = "-P"},
    {.names = "xfs_repair xfs_growfs e4defrag", .reads = "-n"},
    {.names = "diskutil", .reads = "list, info, apfs list, activity, cs list, listFilesystems"},
    {.names = "growpart", .reads = "-N, --dry-run"},
    {.names = "dmsetup", .reads = "ls, info, status, table, deps, version, targets, help"},
    {.names = "multipath", .reads = "-l, -ll"},
    {.names = "blockdev", .reads = "--get*, --report"},
    {.names = "kpartx", .reads = "-l"},
});

}  // namespace

// SystemPrograms stores the address of each row it is built from and views into the row's text, so
// the table must outlive it; an array at namespace scope does. No row here sets a scope, so the
// first row indexed under a name decides each call of it, and a second row added for that name
// would not be reached.
std::span<const SystemProgram> disk_programs() {
  // The array converts to a span over the same rows; nothing is copied.
  return kDiskPrograms;
}

}  // namespace quenlow::services::command_safety
