// The permission questions waiting for the user, keyed by tool-use id. Each keeps the chat and
// tool it asks about, so an answer can be checked against the question itself.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "support/runtime/oneshot.h"

namespace quenlow::services::permission {

// What a pending question asks about.
struct PermissionSubject {
  std::string chat_id;
  std::string tool_name;
};

struct PendingPermission {
  std::string chat_id;
  std::string tool_name;
  runtime::OneshotSender<bool> responder;  // true approves, false denies
};

class PermissionResponders {
 public:
  // Adds a question (replacing an earlier one of the same id). Any thread.
  void insert(std::string tool_use_id, PendingPermission pending) {
    std::lock_guard lock(mutex_);
    pending_.insert_or_assign(std::move(tool_use_id), std::move(pending));
  }

  // Removes the question and hands it over; none when it is no longer pending. Any thread.
  std::optional<PendingPermission> take(const std::string& tool_use_id) {
    std::lock_guard lock(mutex_);
    auto found = pending_.find(tool_use_id);
    if (found == pending_.end()) return std::nullopt;
    PendingPermission pending = std::move(found->second);
    pending_.erase(found);
    return pending;
  }

  // The chat and tool of a pending question; none when it is not pending. Any thread.
  std::optional<PermissionSubject> subject(const std::string& tool_use_id) const {
    std::lock_guard lock(mutex_);
    auto found = pending_.find(tool_use_id);
    if (found == pending_.end()) return std::nullopt;
    return PermissionSubject{found->second.chat_id, found->second.tool_name};
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
  }

 private:
  mutable std::mutex mutex_;  // guards pending_
  std::map<std::string, PendingPermission> pending_;
};

}  // namespace quenlow::services::permission
