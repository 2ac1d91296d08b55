/*
 * Lets one run at a time hold a folder by keeping the held names in a set. A run waits until its
 * name is absent, inserts it, and the hold's destructor takes it out and wakes the waiters.
 */
#include "services/reflection/reflection_locks.h"

#include <utility>

#include "support/runtime/blocking.h"

namespace quenlow::services::reflection {

ReflectionLocks::FolderHold::FolderHold(ReflectionLocks& locks, std::string folder)
    : locks_(&locks), folder_(std::move(folder)) {}

// The source's null pointer makes its destructor do nothing, so the folder is released once.
ReflectionLocks::FolderHold::FolderHold(FolderHold&& other) noexcept
    : locks_(std::exchange(other.locks_, nullptr)), folder_(std::move(other.folder_)) {}

ReflectionLocks::FolderHold::~FolderHold() {
  if (locks_ != nullptr) locks_->release(folder_);
}

std::optional<ReflectionLocks::FolderHold> ReflectionLocks::hold_folder(
    const std::filesystem::path& memory_dir, const runtime::CancellationToken& cancel) {
  // Spellings such as "a/./b" and "a/b" must give the same key; links are not resolved.
  std::string folder = memory_dir.lexically_normal().native();
  std::unique_lock lock(mutex_);
  const auto free = [this, &folder] { return !held_.contains(folder); };
  if (!free()) {
    runtime::BlockingScope blocking;
    if (!released_.wait(lock, cancel.stop_token(), free)) return std::nullopt;
  }
  held_.insert(folder);
  return FolderHold(*this, std::move(folder));
}

void ReflectionLocks::release(const std::string& folder) {
  {
    std::lock_guard lock(mutex_);
    held_.erase(folder);
  }
  // Waiters for different folders share this condition, so waking just one might pick a run whose
  // folder is still held.
  released_.notify_all();
}

}  // namespace quenlow::services::reflection
