#include "support/zip/extraction_space.h"

#include <sys/statvfs.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <optional>
#include <system_error>

#include "support/zip/zip_error.h"

namespace quenlow::zip {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return b > kMax - a ? kMax : a + b;
}

// The disk of `out`, or of the nearest folder above it that exists; none when not readable.
std::optional<struct statvfs> disk_of(const fs::path& out) {
  std::error_code error;
  fs::path at = fs::absolute(out, error);
  if (error) return std::nullopt;
  for (;;) {
    struct statvfs disk {};
    if (::statvfs(at.c_str(), &disk) == 0) return disk;
    if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
    if (!at.has_relative_path()) return std::nullopt;
    at = at.parent_path();
  }
}

}  // namespace

std::uint64_t room_needed(std::span<const EntryInfo> entries, std::uint64_t block) {
  if (block == 0) block = 1;
  std::uint64_t needed = 0;
  for (const EntryInfo& entry : entries) {
    if (entry.is_folder()) continue;
    const std::uint64_t blocks = entry.size / block + (entry.size % block != 0 ? 1 : 0);
    needed = add_saturating(needed, blocks > kMax / block ? kMax : blocks * block);
  }
  return needed;
}

std::string size_text(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " 字节";
  constexpr std::array<const char*, 6> kUnits{"KB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  while (value >= 1024.0 && unit + 1 < kUnits.size()) {
    value /= 1024.0;
    ++unit;
  }
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.1f %s", value, kUnits[unit]);
  return text.data();
}

void check_room_for(std::span<const EntryInfo> entries, const fs::path& out) {
  const std::optional<struct statvfs> disk = disk_of(out);
  if (!disk) return;  // nothing known of the disk: the writes themselves report a full one
  const std::uint64_t block = disk->f_frsize;
  const std::uint64_t needed = room_needed(entries, block);
  const std::uint64_t available =
      disk->f_bavail > kMax / (block == 0 ? 1 : block) ? kMax : disk->f_bavail * block;
  if (needed <= available) return;
  throw Error("磁盘空间不足：解压需要 " + size_text(needed) + "，目标位置只剩 " +
              size_text(available));
}

}  // namespace quenlow::zip
