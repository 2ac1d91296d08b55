// An owned file descriptor with the few positioned reads and writes the ZIP layer needs. Every
// failure throws zip::Error with the system's text ("i/o error: …" through `io_error`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace quenlow::zip {

class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  // Opens for reading; throws the bare system text.
  static FileHandle open_read(const std::filesystem::path& path);
  // Creates or truncates for writing (0666 less the umask); throws the bare system text.
  static FileHandle create(const std::filesystem::path& path);

  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  std::uint64_t size() const;
  // Reads exactly `out.size()` bytes at `offset`; false when the file ends first.
  bool read_at(std::uint64_t offset, std::span<std::byte> out) const;
  // Reads up to `out.size()` bytes at the current position; 0 at the end.
  std::size_t read_some(std::span<std::byte> out) const;
  void write_all(std::span<const std::byte> data) const;
  void write_at(std::uint64_t offset, std::span<const std::byte> data) const;
  void close();

 private:
  int fd_ = -1;
};

}  // namespace quenlow::zip
