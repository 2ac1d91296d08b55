// One program per application data folder: the running program holds an exclusive lock on a
// file in the folder, so a second program on the same folder (started with another runtime
// folder, where the single-instance socket cannot find the first) never runs a second
// scheduler, writes the same files or opens the database beside it.
#pragma once

#include <filesystem>
#include <optional>
#include <utility>

#include "support/file/unique_fd.h"

namespace quenlow::app {

// The lock file's name in the data folder.
inline constexpr const char* kDataFolderLockName = "quenlow.lock";

// Held by the program that owns the folder; released when destroyed (or when the process ends,
// however it ends). The descriptor is close-on-exec, so child processes never hold it.
class DataFolderLock {
 public:
  // Holds the lock of `data_dir` (the folder is created when missing), or none when another
  // program holds it. Throws std::runtime_error when the folder or the file cannot be made.
  static std::optional<DataFolderLock> try_acquire(const std::filesystem::path& data_dir);

 private:
  explicit DataFolderLock(file::UniqueFd fd) : fd_(std::move(fd)) {}

  file::UniqueFd fd_;
};

}  // namespace quenlow::app
