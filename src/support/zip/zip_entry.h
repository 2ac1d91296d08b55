// What one entry of a ZIP archive is: its name, method, sizes, checksum, time and mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "support/zip/dos_time.h"

namespace quenlow::zip {

// Compression methods by their number in the format.
enum class Method : std::uint16_t {
  kStored = 0,
  kDeflated = 8,
  kDeflate64 = 9,
  kBzip2 = 12,
  kLzma = 14,
  kZstd = 93,
  kXz = 95,
};

inline constexpr std::uint32_t kFolderMode = 040755;
inline constexpr std::uint32_t kFileMode = 0100644;

// How the writer stores an entry.
struct EntryOptions {
  Method method = Method::kDeflated;  // the writer compresses with kStored or kDeflated
  int level = 6;
  DosDateTime modified{};
  std::optional<std::uint32_t> unix_mode;  // none: kFileMode for files, kFolderMode for folders
  bool large_file = false;                 // allow entries of 4 GiB and more (ZIP64 sizes)
};

// An entry as the central directory describes it.
struct EntryInfo {
  std::string name;  // as stored (UTF-8 when `utf8_flag`, else taken byte for byte)
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  DosDateTime modified{};
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  std::uint64_t local_header_offset = 0;
  std::uint16_t made_by = 0;
  std::uint32_t external_attributes = 0;

  bool utf8_flag() const { return (flags & (1u << 11)) != 0; }
  bool encrypted() const { return (flags & 1u) != 0; }
  bool is_folder() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
  // The Unix mode when the entry was made on a Unix system and carries one.
  std::optional<std::uint32_t> unix_mode() const {
    if ((made_by >> 8) != 3 || (external_attributes >> 16) == 0) return std::nullopt;
    return external_attributes >> 16;
  }
};

}  // namespace quenlow::zip
