// ZipWriter: writes a ZIP archive entry by entry, streaming each file's bytes through Deflate.
// Local headers are patched with the checksum and sizes once an entry ends (no data
// descriptors); the central directory switches to ZIP64 records on its own when offsets or the
// entry count need them. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "support/zip/file_handle.h"
#include "support/zip/zip_entry.h"

namespace quenlow::zip {

class ZipWriter {
 public:
  // Writes from the start of `file` (a new or truncated file).
  explicit ZipWriter(FileHandle file);
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;
  // Finishes the archive if `finish` was not called, ignoring any failure.
  ~ZipWriter();

  // A folder entry under `name` with "/" appended unless it ends in "/" or "\"; stored, no data.
  void add_directory(std::string name, const EntryOptions& options);
  // Starts a file entry; its bytes follow through `write`. Ends the previous entry.
  void start_file(std::string name, const EntryOptions& options);
  // Appends bytes to the current file entry. Throws "Large file option has not been set" when
  // the entry reaches 4 GiB without `large_file`.
  void write(std::span<const std::byte> data);
  // A file entry whose bytes are already compressed with `method` (for archives of methods the
  // writer does not compress with itself).
  void add_compressed_file(std::string name, Method method, const EntryOptions& options,
                           std::uint32_t crc32, std::uint64_t size,
                           std::span<const std::byte> compressed);
  // Ends the current entry, writes the central directory and closes the file. Once only.
  void finish();

 private:
  struct Pending;

  void begin_entry(std::string name, std::uint16_t method, const EntryOptions& options,
                   std::uint32_t mode);
  void end_entry();
  void emit(std::span<const std::byte> data);
  void flush();
  void write_central_directory();

  FileHandle file_;
  std::uint64_t position_ = 0;  // bytes written or buffered
  std::vector<std::byte> buffer_;
  std::vector<EntryInfo> entries_;
  std::vector<bool> zip64_locals_;
  std::unique_ptr<Pending> current_;
  bool finished_ = false;
};

}  // namespace quenlow::zip
