// A growable pool of threads for detached tasks. A task may block for minutes, so the pool
// never lets work wait long: it starts threads at once up to `eager_threads`, and beyond that a
// supervisor adds one whenever the oldest queued task has waited `grow_after` with no idle
// thread to take it. Idle threads above the minimum exit after the idle time-out.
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
  // Threads started at once when a task finds no idle thread (0: twice the cores, at least 4).
  std::size_t eager_threads = 0;
  // How long a queued task may wait before the supervisor adds a thread for it.
  std::chrono::steady_clock::duration grow_after = std::chrono::milliseconds(5);
  // How long an idle thread above the minimum waits for work before it exits.
  std::chrono::steady_clock::duration idle_timeout = std::chrono::seconds(30);
  // Called on the worker thread with the text of an exception that escaped a task, after the
  // WARN line under `quenlow::runtime`. Must be thread-safe; what it throws is swallowed.
  std::function<void(const std::string& error)> on_error;
};

class TaskPool {
 public:
  explicit TaskPool(TaskPoolOptions options = {});
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  // Calls shutdown().
  ~TaskPool();

  // Runs `task` on a pool thread. Every exception it throws is caught and reported. False (task
  // dropped unrun) once shutdown() has begun. Any thread, including pool tasks, may spawn.
  bool spawn(std::function<void()> task);
  // As spawn(task); `on_done` runs on the pool thread once the task has finished, its captures
  // are released and any exception has been reported. It is not run when spawn returns false.
  bool spawn(std::function<void()> task, std::function<void()> on_done);

  // Stops taking tasks, lets queued and running tasks finish and joins every pool thread.
  // Idempotent. Never call it from a pool task.
  void shutdown();

  // Threads currently owned (busy or idle).
  std::size_t thread_count() const;

 private:
  struct Queued {
    std::chrono::steady_clock::time_point since;
    std::function<void()> task;
    std::function<void()> on_done;
  };

  void worker_loop();
  void supervisor_loop();
  void run_task(Queued& queued);
  void report(const std::string& error);
  void start_thread(std::unique_lock<std::mutex>& lock);
  void join_exited();

  TaskPoolOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable work_ready_;     // a task was queued, or shutdown began
  std::condition_variable thread_exited_;  // a worker moved itself to exited_
  std::condition_variable backlog_;        // a task was queued with no idle thread for it
  std::deque<Queued> queue_;
  std::unordered_map<std::thread::id, std::thread> threads_;  // live workers
  std::vector<std::thread> exited_;  // workers that returned, still to be joined
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::thread supervisor_;  // started with the first task that finds the eager threads busy
};

}  // namespace quenlow::runtime
