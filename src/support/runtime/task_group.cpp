/*
 * Counts the tasks handed to a pool and wakes waiters when the count returns to zero. The count
 * lives in a shared State, which each task's completion callback also holds, so it outlasts the
 * group if need be.
 */
#include "support/runtime/task_group.h"

#include <utility>

#include "support/runtime/blocking.h"

namespace quenlow::runtime {

TaskGroup::TaskGroup(TaskPool& pool) : pool_(pool), state_(std::make_shared<State>()) {}

bool TaskGroup::spawn(std::function<void()> task) {
  {
    // Counted before the pool sees the task, which may finish before spawn() returns and would
    // otherwise take the count below zero.
    std::lock_guard lock(state_->mutex);
    ++state_->active;
  }
  auto state = state_;
  bool accepted = false;
  try {
    // Finished only once the pool has released the task and reported what it threw.
    accepted = pool_.spawn(std::move(task), [state] { finish(*state); });
  } catch (...) {
    finish(*state_);
    throw;
  }
  // A refused task never reaches its callback, so its count is taken back here.
  if (!accepted) finish(*state_);
  return accepted;
}

void TaskGroup::wait() const {
  std::unique_lock lock(state_->mutex);
  if (state_->active == 0) return;
  BlockingScope blocking;
  state_->idle.wait(lock, [this] { return state_->active == 0; });
}

bool TaskGroup::wait_for(std::chrono::steady_clock::duration timeout) const {
  std::unique_lock lock(state_->mutex);
  if (state_->active == 0) return true;
  BlockingScope blocking;
  return state_->idle.wait_for(lock, timeout, [this] { return state_->active == 0; });
}

std::size_t TaskGroup::active() const {
  std::lock_guard lock(state_->mutex);
  return state_->active;
}

void TaskGroup::finish(State& state) {
  std::lock_guard lock(state.mutex);
  if (--state.active == 0) state.idle.notify_all();
}

}  // namespace quenlow::runtime
