// The agent loops running now, one per chat id: the shared state object through which commands
// reach a run. A run removes only its own entry (compared by identity) when it ends.
//
// A command that starts a run announces it as its call is accepted, before its task waits for
// the pool or the run has prepared its prompt: a stop sent in that time is kept for the run, which
// starts cancelled when it registers, so no stop is lost because it came early.
#pragma once

#include <deque>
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

  // What a registration finds: the entry it replaced (nullptr when none) and whether the run
  // was stopped while announced.
  struct Inserted {
    Entry replaced;
    bool stopped = false;
  };

  // What a stop reaches: the chat's running loop (nullptr when none runs) and whether a run of
  // the chat was announced and not registered yet (it is now marked stopped).
  struct StopTarget {
    Entry entry;
    bool announced = false;
  };

  // Every run's token is a child of `parent`: cancelling it (the program's end) ends them all.
  explicit RunningLoops(runtime::CancellationToken parent = {}) : parent_(std::move(parent)) {}

  // The token of a new run. Any thread.
  runtime::CancellationToken new_run_token() const { return parent_.child(); }
  // The parent of every run's token: cancelled when the program ends. Any thread.
  const runtime::CancellationToken& parent_token() const { return parent_; }

  // Announces a run of the chat that a command has accepted. The announcement lasts while the
  // answer is held, or until a registration of the chat takes it. Any thread.
  std::shared_ptr<void> announce(const std::string& chat_id) {
    auto announced = std::make_shared<Announced>();
    std::lock_guard lock(mutex_);
    std::deque<std::weak_ptr<Announced>>& queue = announced_[chat_id];
    std::erase_if(queue, [](const std::weak_ptr<Announced>& weak) { return weak.expired(); });
    queue.push_back(announced);
    return announced;
  }

  // Adds or replaces the chat's entry and answers the entry it replaced, in one step, so two
  // runs registering at once cannot miss each other; takes the chat's oldest announcement, in
  // the same step, so a stop cannot fall between the two. Any thread.
  Inserted insert(const std::string& chat_id, Entry entry) {
    std::lock_guard lock(mutex_);
    Inserted inserted;
    if (std::shared_ptr<Announced> announced = take_announced(chat_id)) {
      inserted.stopped = announced->stopped;
    }
    Entry& slot = loops_[chat_id];
    std::swap(slot, entry);
    inserted.replaced = std::move(entry);
    return inserted;
  }

  // The chat's running loop, nullptr when none runs.
  Entry find(const std::string& chat_id) const {
    std::lock_guard lock(mutex_);
    auto found = loops_.find(chat_id);
    return found == loops_.end() ? nullptr : found->second;
  }

  // For a stop: marks the chat's announced runs stopped and answers its running loop. Any thread.
  StopTarget stop(const std::string& chat_id) {
    std::lock_guard lock(mutex_);
    StopTarget target;
    if (auto found = announced_.find(chat_id); found != announced_.end()) {
      for (const std::weak_ptr<Announced>& weak : found->second) {
        if (std::shared_ptr<Announced> announced = weak.lock()) {
          announced->stopped = true;
          target.announced = true;
        }
      }
    }
    if (auto found = loops_.find(chat_id); found != loops_.end()) target.entry = found->second;
    return target;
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
  struct Announced {
    bool stopped = false;  // guarded by the registry's mutex
  };

  // With mutex_ held: the chat's oldest announcement still held, taken out; announcements whose
  // calls have ended go on the way.
  std::shared_ptr<Announced> take_announced(const std::string& chat_id) {
    auto found = announced_.find(chat_id);
    if (found == announced_.end()) return nullptr;
    std::shared_ptr<Announced> taken;
    std::deque<std::weak_ptr<Announced>>& queue = found->second;
    while (!queue.empty() && !taken) {
      taken = queue.front().lock();
      queue.pop_front();
    }
    if (queue.empty()) announced_.erase(found);
    return taken;
  }

  const runtime::CancellationToken parent_;
  mutable std::mutex mutex_;  // guards loops_ and announced_
  std::map<std::string, Entry> loops_;
  // Per chat, in the order the calls were accepted.
  std::map<std::string, std::deque<std::weak_ptr<Announced>>> announced_;
};

}  // namespace quenlow::services::agent
