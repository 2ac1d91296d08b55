// ZipArchive: reads an archive's central directory (ZIP64 included) and opens its entries as
// streams that decompress a buffer at a time and check the size and CRC-32 at their end.
// Reading entries concurrently from one archive is safe (positioned reads); one reader, one
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "support/zip/decoder.h"
#include "support/zip/file_handle.h"
#include "support/zip/zip_entry.h"

namespace quenlow::zip {

class EntryReader {
 public:
  EntryReader(EntryInfo info, std::unique_ptr<Decoder> decoder);
  // Up to `out.size()` bytes of the entry; 0 at its end, after the size and checksum were
  // found right. Throws "invalid Zip archive: …" on damaged data or a wrong checksum.
  std::size_t read(std::span<std::byte> out);
  const EntryInfo& info() const { return info_; }

 private:
  EntryInfo info_;
  std::unique_ptr<Decoder> decoder_;
  std::uint64_t produced_ = 0;
  std::uint32_t crc_ = 0;
  bool checked_ = false;
};

class ZipArchive {
 public:
  // Reads the directory of the archive in `file`. Throws "invalid Zip archive: …" for a file
  // that is not a ZIP archive or is damaged, "unsupported Zip archive: …" for split archives,
  // "i/o error: …" when reading fails.
  explicit ZipArchive(FileHandle file);

  // In the order of the central directory. Names are UTF-8: a name without the UTF-8 flag is
  // taken from its Unicode path field, else read as code page 437.
  const std::vector<EntryInfo>& entries() const { return entries_; }
  // Opens entry `index`; an encrypted entry throws "unsupported Zip archive: Password required
  // to decrypt file", an unknown method "unsupported Zip archive: Compression method not
  // supported".
  EntryReader open_entry(std::size_t index) const;

 private:
  void read_directory();

  std::shared_ptr<FileHandle> file_;
  std::uint64_t file_size_ = 0;
  std::uint64_t shift_ = 0;  // bytes before the archive (self-extracting stubs)
  std::vector<EntryInfo> entries_;
};

}  // namespace quenlow::zip
