// Reading files by descriptor in one place: what may be opened (a regular file only, links
// followed or not), without ever waiting on a FIFO, and how far a read goes.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>

#include "support/file/unique_fd.h"

namespace quenlow::file {

// The error code of a path that is neither a regular file nor a folder: a FIFO, a device or a
// socket. Every other error code is an errno value.
inline constexpr int kNotRegularFile = -1;

// No limit on the bytes read.
inline constexpr std::size_t kWholeFile = std::numeric_limits<std::size_t>::max();

// Only a regular file opens: a folder fails with EISDIR, anything else with kNotRegularFile, and
// opening a FIFO never waits for a writer.
struct OpenOptions {
  // A symbolic link as the last component fails with ELOOP instead of being followed.
  bool follow_links = true;
};

// An open file and its status when opened, or why it could not be opened.
struct OpenedFile {
  UniqueFd fd;
  struct stat info {};
  int error = 0;  // 0 when open; an errno value or kNotRegularFile
  explicit operator bool() const { return error == 0; }
};

// The bytes read, or why they could not be read.
struct FileRead {
  std::string bytes;
  int error = 0;  // 0 when read; an errno value or kNotRegularFile
  explicit operator bool() const { return error == 0; }
};

// Opens `path` for reading as `options` say. Blocking; any thread.
OpenedFile open_file(const std::filesystem::path& path, const OpenOptions& options = {});
// As open_file, for `name` inside the open folder `dir_fd`.
OpenedFile open_file_at(int dir_fd, const std::string& name, const OpenOptions& options = {});

// Appends what `fd` gives until its end or until `out` holds `max_bytes` bytes; 0, or the
// errno of a failed read (what came before it stays in `out`). Blocking; any thread.
int read_up_to(int fd, std::string& out, std::size_t max_bytes = kWholeFile);

// open_file, then at most `max_bytes` bytes (ask for one more than a limit to learn whether a
// file passes it). Blocking; any thread.
FileRead read_file(const std::filesystem::path& path, const OpenOptions& options = {},
                   std::size_t max_bytes = kWholeFile);
// As read_file, for `name` inside the open folder `dir_fd`.
FileRead read_file_at(int dir_fd, const std::string& name, const OpenOptions& options = {},
                      std::size_t max_bytes = kWholeFile);

}  // namespace quenlow::file
