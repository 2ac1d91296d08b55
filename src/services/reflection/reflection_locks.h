// What keeps reflection runs from losing each other's changes: a memory folder (one agent's
// memory of one workspace) is held by one run at a time for the whole run, and the user profile,
// which every agent shares, by one writer at a time while it is read, changed and written. One
// object per process (registered with the application's state); any thread.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "support/runtime/cancellation.h"

namespace quenlow::services::reflection {

class ReflectionLocks {
 public:
  // A memory folder held by a run; released when destroyed. Move-only.
  class FolderHold {
   public:
    FolderHold(FolderHold&& other) noexcept;
    FolderHold& operator=(FolderHold&&) = delete;
    FolderHold(const FolderHold&) = delete;
    FolderHold& operator=(const FolderHold&) = delete;
    ~FolderHold();

   private:
    friend class ReflectionLocks;
    FolderHold(ReflectionLocks& locks, std::string folder);

    ReflectionLocks* locks_;  // nullptr once moved from
    std::string folder_;
  };

  // Waits until no other run holds `memory_dir`, then holds it; none when `cancel` fires
  // first. The wait counts as a blocking wait of the task pool.
  std::optional<FolderHold> hold_folder(const std::filesystem::path& memory_dir,
                                        const runtime::CancellationToken& cancel);
  // Holds the user profile while it is read, changed and written.
  std::unique_lock<std::mutex> hold_profile() { return std::unique_lock(profile_); }

 private:
  void release(const std::string& folder);

  std::mutex mutex_;  // guards held_
  std::condition_variable_any released_;
  std::set<std::string> held_;
  std::mutex profile_;
};

}  // namespace quenlow::services::reflection
