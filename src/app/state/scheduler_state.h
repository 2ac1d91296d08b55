// The ids of the scheduled tasks running now, so one task never runs twice at once.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace quenlow::app {

class SchedulerState {
 public:
  // The name commands know it by.
  static constexpr std::string_view kStateName = "scheduler";

  // Marks the task as running; false when it already was. Any thread.
  bool try_start(const std::string& task_id) {
    std::lock_guard lock(mutex_);
    return running_.insert(task_id).second;
  }

  void finish(const std::string& task_id) {
    std::lock_guard lock(mutex_);
    running_.erase(task_id);
  }

  bool is_running(const std::string& task_id) const {
    std::lock_guard lock(mutex_);
    return running_.count(task_id) != 0;
  }

 private:
  mutable std::mutex mutex_;  // guards running_
  std::set<std::string> running_;
};

}  // namespace quenlow::app
