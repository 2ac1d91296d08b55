// Test helper: terminal sessions on a real task pool, with the events they send recorded.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "services/pty/pty_sessions.h"
#include "support/runtime/cancellation.h"
#include "support/runtime/task_group.h"
#include "support/runtime/task_pool.h"
#include "support/wait_limit.h"

namespace quenlow::services::pty {

struct RecordedEvent {
  std::string name;
  std::string payload;
};

class EventLog {
 public:
  void add(std::string_view name, std::string_view payload) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(name), std::string(payload)});
    }
    changed_.notify_all();
  }
  // Waits up to `timeout` for `done` over the events so far.
  bool wait_until(const std::function<bool(const std::vector<RecordedEvent>&)>& done,
                  std::chrono::milliseconds timeout = kWaitLimit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(events_); });
  }
  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
};

}  // namespace quenlow::services::pty
