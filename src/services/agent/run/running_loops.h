// The agent loops running now, one per chat id: the shared state object through which commands
// reach a run. A run removes only its own entry (compared by identity) when it ends.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "support/runtime/cancellation.h"

namespace quenlow::services::agent {

class AgentState;

class RunningLoops {
 public:
  using Entry = std::shared_ptr<AgentState>;

  // Every run's token is a child of `parent`: cancelling it (the program's end) ends them all.
  explicit RunningLoops(runtime::CancellationToken parent = {}) : parent_(std::move(parent)) {}

  // The token of a new run. Any thread.
  runtime::CancellationToken new_run_token() const { return parent_.child(); }

  // Adds or replaces the chat's entry and answers the entry it replaced (nullptr when none), in
  // one step, so two runs registering at once cannot miss each other. Any thread.
  Entry insert(const std::string& chat_id, Entry entry) {
    std::lock_guard lock(mutex_);
    Entry& slot = loops_[chat_id];
    std::swap(slot, entry);
    return entry;
  }

  // The chat's running loop, nullptr when none runs.
  Entry find(const std::string& chat_id) const {
    std::lock_guard lock(mutex_);
    auto found = loops_.find(chat_id);
    return found == loops_.end() ? nullptr : found->second;
  }

  // The number of chats with a running loop.
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return loops_.size();
  }

  // Removes the chat's entry only while it is still `entry`; true when it was removed.
  bool remove_if_same(const std::string& chat_id, const Entry& entry) {
    std::lock_guard lock(mutex_);
    auto found = loops_.find(chat_id);
    if (found == loops_.end() || found->second.owner_before(entry) ||
        entry.owner_before(found->second)) {
      return false;
    }
    loops_.erase(found);
    return true;
  }

 private:
  const runtime::CancellationToken parent_;
  mutable std::mutex mutex_;  // guards loops_
  std::map<std::string, Entry> loops_;
};

}  // namespace quenlow::services::agent
