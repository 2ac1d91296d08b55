// Tracks tasks spawned through it on a TaskPool, so shutdown and tests can wait for them
// instead of sleeping.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "support/runtime/task_pool.h"

namespace quenlow::runtime {

class TaskGroup {
 public:
  // `pool` must outlive every task spawned through this group.
  explicit TaskGroup(TaskPool& pool);
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Spawns `task` on the pool and counts it until it has finished (thrown or not) and its
  // captures are destroyed. False when the pool refused it. Any thread may spawn.
  bool spawn(std::function<void()> task);

  // Blocks until every task spawned so far has finished. Not from a task of this group.
  void wait() const;

  // As wait(), giving up after `timeout`; true when all have finished.
  bool wait_for(std::chrono::steady_clock::duration timeout) const;

  // Tasks spawned and not yet finished.
  std::size_t active() const;

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t active = 0;
  };
  static void finish(State& state);

  TaskPool& pool_;
  std::shared_ptr<State> state_;
};

}  // namespace quenlow::runtime
