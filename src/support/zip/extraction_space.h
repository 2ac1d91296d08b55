// Whether an archive's files fit where they are to be unpacked, decided before anything is
// written: a small archive can declare entries of many gigabytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "support/zip/zip_entry.h"

namespace quenlow::zip {

// The room the files of `entries` take on a disk of `block`-byte blocks: each file's declared
// size rounded up to whole blocks, folders none; the largest value when the sum overflows.
std::uint64_t room_needed(std::span<const EntryInfo> entries, std::uint64_t block);

// "512 字节", "1.5 KB", "3.0 GB": a size for the user, in steps of 1024.
std::string size_text(std::uint64_t bytes);

// Throws Error "磁盘空间不足：解压需要 {needed}，目标位置只剩 {free}" when the files of `entries`
// do not fit into the space free to this user on the disk of `out` (or of its nearest folder
// that exists). A disk whose space cannot be read is not checked. Blocking.
void check_room_for(std::span<const EntryInfo> entries, const std::filesystem::path& out);

}  // namespace quenlow::zip
