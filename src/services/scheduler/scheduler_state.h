// SchedulerState: the ids of the scheduled tasks whose run is in progress, shared by the
// scheduler loop and run-now so that a task never runs twice at once, and the signal that wakes
// the loop when the tasks change. In memory only.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "support/runtime/watch.h"

namespace quenlow::services::scheduler {

class SchedulerState {
 public:
  // The name commands know it by.
  static constexpr std::string_view kStateName = "scheduler";

  SchedulerState();

  // Marks `task_id` as running; false when it already is. Any thread.
  bool try_claim(const std::string& task_id);
  // Clears the mark (a no-op when not marked). Any thread.
  void release(const std::string& task_id);
  bool is_running(const std::string& task_id) const;

  // Says that a task was written or a run has ended, so a waiting loop looks at the table again
  // at once. Any thread.
  void notify_changed();
  // A receiver of those changes that has seen every change so far. Any thread.
  runtime::WatchReceiver<std::uint64_t> changes() const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> running_;  // guarded by mutex_
  runtime::WatchSender<std::uint64_t> changed_;
  std::uint64_t change_count_ = 0;  // guarded by mutex_
};

// A claim that is released when it goes out of scope, on every exit path. Move-only.
class RunClaim {
 public:
  // The claim of `task_id`, or none when the task already runs.
  static std::optional<RunClaim> try_take(SchedulerState& state, std::string task_id);

  RunClaim(RunClaim&& other) noexcept;
  RunClaim& operator=(RunClaim&&) = delete;
  RunClaim(const RunClaim&) = delete;
  RunClaim& operator=(const RunClaim&) = delete;
  ~RunClaim();

  const std::string& task_id() const { return task_id_; }

 private:
  RunClaim(SchedulerState& state, std::string task_id);

  SchedulerState* state_;
  std::string task_id_;
};

}  // namespace quenlow::services::scheduler
