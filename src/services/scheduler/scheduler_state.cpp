/*
 * Keeps a mutex-guarded set of running task ids and a counter whose new values are sent to
 * subscribers. RunClaim ties an entry in the set to an object's lifetime: try_take inserts the id
 * and the destructor erases it, so the state must outlive its claims.
 */
#include "services/scheduler/scheduler_state.h"

#include <utility>

namespace quenlow::services::scheduler {

SchedulerState::SchedulerState() : changed_(runtime::watch<std::uint64_t>(0).first) {}

bool SchedulerState::try_claim(const std::string& task_id) {
  std::lock_guard lock(mutex_);
  // Test and insert happen in one step under the lock, so of two concurrent callers only one gets
  // true.
  return running_.insert(task_id).second;
}

void SchedulerState::release(const std::string& task_id) {
  std::lock_guard lock(mutex_);
  running_.erase(task_id);
}

bool SchedulerState::is_running(const std::string& task_id) const {
  std::lock_guard lock(mutex_);
  return running_.contains(task_id);
}

void SchedulerState::notify_changed() {
  std::uint64_t count = 0;
  {
    std::lock_guard lock(mutex_);
    count = ++change_count_;
  }
  // Sent after the lock is released, so sending never holds up claims.
  changed_.send(count);
}

runtime::WatchReceiver<std::uint64_t> SchedulerState::changes() const {
  return changed_.subscribe();
}

std::optional<RunClaim> RunClaim::try_take(SchedulerState& state, std::string task_id) {
  if (!state.try_claim(task_id)) return std::nullopt;
  return RunClaim(state, std::move(task_id));
}

RunClaim::RunClaim(SchedulerState& state, std::string task_id)
    : state_(&state), task_id_(std::move(task_id)) {}

// The null pointer left in the source keeps its destructor from releasing the id a second time.
RunClaim::RunClaim(RunClaim&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)), task_id_(std::move(other.task_id_)) {}

RunClaim::~RunClaim() {
  if (state_ != nullptr) state_->release(task_id_);
}

}  // namespace quenlow::services::scheduler
