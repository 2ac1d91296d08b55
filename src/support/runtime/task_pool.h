// A bounded pool of threads for detached tasks. At most `max_running` tasks run at once; the rest
// wait in the queue. A task that waits on something outside the pool (a person, the network, a
// child process, a timer, another task) marks the wait with a BlockingScope: while inside it, it
// does not count as running, so a command that holds its thread for a whole agent run, or a
// permission question waiting for its answer, never holds up the calls that would end it.
// Unmarked waits are caught by the stall guard: when queued work has seen no task start or finish
// for `stall_after`, one more task is let in. Threads of every kind stay under `max_threads`;
// idle threads above the minimum exit after the idle time-out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quenlow::runtime {

struct TaskPoolOptions {
  // Idle threads kept alive after the idle time-out.
  std::size_t min_threads = 2;
  // Tasks running at once outside blocking waits (0: twice the cores, at least 8).
  std::size_t max_running = 0;
  // Threads in all, those inside blocking waits included. Past it, work waits in the queue.
  std::size_t max_threads = 512;
  // How long queued work may see no task start or finish before one more task is let in.
  std::chrono::steady_clock::duration stall_after = std::chrono::milliseconds(500);
  // How long an idle thread above the minimum waits for work before it exits.
  std::chrono::steady_clock::duration idle_timeout = std::chrono::seconds(30);
  // Called on the worker thread with the text of an exception that escaped a task, after the
  // WARN line under `quenlow::runtime`. Must be thread-safe; what it throws is swallowed.
  std::function<void(const std::string& error)> on_error;
};

// A snapshot of the pool, for tests and benchmarks.
struct TaskPoolStats {
  std::size_t threads = 0;  // owned, in any state
  std::size_t running = 0;  // running a task outside a blocking wait
  std::size_t blocked = 0;  // running a task inside a blocking wait
  std::size_t idle = 0;     // waiting for work
  std::size_t queued = 0;   // tasks not started yet
  std::size_t peak_threads = 0;
};

class TaskPool {
 public:
  explicit TaskPool(TaskPoolOptions options = {});
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  // Calls shutdown().
  ~TaskPool();

  // Queues `task` to run on a pool thread. Every exception it throws is caught and reported.
  // False (task dropped unrun) once shutdown() has begun. Any thread, including pool tasks.
  bool spawn(std::function<void()> task);
  // As spawn(task); `on_done` runs on the pool thread once the task has finished, its captures
  // are released and any exception has been reported. It is not run when spawn returns false.
  bool spawn(std::function<void()> task, std::function<void()> on_done);

  // Stops taking tasks, lets queued and running tasks finish and joins every pool thread.
  // Idempotent. Never call it from a pool task.
  void shutdown();

  // Threads currently owned (busy or idle).
  std::size_t thread_count() const;
  TaskPoolStats stats() const;
  // The limits in force (defaults resolved).
  std::size_t max_running() const { return options_.max_running; }
  std::size_t max_threads() const { return options_.max_threads; }

 private:
  friend class BlockingScope;

  struct Queued {
    std::function<void()> task;
    std::function<void()> on_done;
  };
  using Lock = std::unique_lock<std::mutex>;

  void worker_loop();
  void supervisor_loop();
  void run_task(Queued& queued);
  void report(const std::string& error);
  // With mutex_ held: wakes or starts a worker for queued work that may start now.
  void dispatch(Lock& lock);
  void start_thread(Lock& lock);
  // With mutex_ held: queued work waits for a running slot; the stall guard watches it.
  void watch_held_up();
  std::size_t running_limit() const { return options_.max_running + stall_allowance_; }
  bool may_start() const { return !queue_.empty() && running_ < running_limit(); }
  void join_exited();
  void enter_blocking();
  void leave_blocking();

  TaskPoolOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable work_ready_;     // a task may start, or shutdown began
  std::condition_variable thread_exited_;  // a worker moved itself to exited_
  std::condition_variable held_up_;        // work is queued that the limits hold back
  std::deque<Queued> queue_;
  std::unordered_map<std::thread::id, std::thread> threads_;  // live workers
  std::vector<std::thread> exited_;  // workers that returned, still to be joined
  std::size_t idle_ = 0;
  std::size_t running_ = 0;
  std::size_t blocked_ = 0;
  std::size_t peak_threads_ = 0;
  // Extra running slots the stall guard granted; back to 0 once the queue is empty.
  std::size_t stall_allowance_ = 0;
  std::chrono::steady_clock::time_point last_progress_;  // a task started or finished
  bool ceiling_warned_ = false;
  bool stopping_ = false;
  std::thread supervisor_;  // started with the first task the limits hold back
};

}  // namespace quenlow::runtime
