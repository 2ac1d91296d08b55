// File access shared by the file tools: opening regular files only (a FIFO or a device never
// blocks a call or feeds it without end), whole-file text reads, and replacing a file's content
// through a temp file in the same folder. Blocking; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "support/file/unique_fd.h"

namespace quenlow::services::tools {

// A file operation's failure; its text is the system's description ("No such file or
// directory", "Permission denied", "not a regular file").
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An open regular file, read from its start. Move-only.
class RegularFile {
 public:
  // Opens `path` for reading (following links) without waiting on a FIFO; anything but a
  // regular file fails ("Is a directory", "not a regular file"). Throws FileError.
  static RegularFile open(const std::filesystem::path& path);
  RegularFile(RegularFile&& other) noexcept = default;
  RegularFile& operator=(RegularFile&&) = delete;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  // The size when opened.
  std::uint64_t size() const { return size_; }
  // Reads up to out.size() bytes; 0 at the end. Throws FileError.
  std::size_t read(std::span<char> out);

 private:
  RegularFile(file::UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}

  file::UniqueFd fd_;
  std::uint64_t size_;
};

// The whole file as UTF-8 text; invalid UTF-8 fails with "stream did not contain valid UTF-8".
// Throws FileError.
std::string read_text_file(const std::filesystem::path& path);

// Replaces the content of `path` by the concatenation of `pieces`: written to a new temp file
// beside the target, then renamed over it, so a failure leaves the old content untouched. A
// symlink is followed to its final target (the link stays); an existing file keeps its mode
// bits and, where permitted, its owner; a new file gets the usual mode under the umask. An
// existing target that is not a regular file (a device, a FIFO with a reader) is written in
// place. Throws FileError.
void replace_file_contents(const std::filesystem::path& path,
                           std::span<const std::string_view> pieces);

}  // namespace quenlow::services::tools
