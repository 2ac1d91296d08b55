// Marking a wait that can last, so the task pool runs other work meanwhile (see task_pool.h).
// Implemented with the pool, in task_pool.cpp.
#pragma once

namespace quenlow::runtime {

class TaskPool;

// Marks the calling thread as waiting on something outside the pool for the scope's life, so
// the pool may run another task meanwhile. Wrap waits that can last (network, child processes,
// a person's answer, timers, other tasks); never waits on a lock held for a short time (the
// database's, a mutex). No effect outside a pool thread; nests.
class BlockingScope {
 public:
  BlockingScope();
  BlockingScope(const BlockingScope&) = delete;
  BlockingScope& operator=(const BlockingScope&) = delete;
  ~BlockingScope();

 private:
  TaskPool* pool_;
};

}  // namespace quenlow::runtime
