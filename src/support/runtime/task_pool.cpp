/*
 * Runs queued tasks on worker threads that are started on demand and may leave after an idle
 * timeout. spawn() queues a task, dispatch() wakes an idle worker or starts a thread, and
 * worker_loop() runs tasks with the mutex released. A BlockingScope moves its worker from running_
 * to blocked_ so that other work can start, while supervisor_loop() raises the allowance when work
 * is held back without progress. The queue, counters and thread lists are shared under mutex_.
 */
#include "support/runtime/task_pool.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "support/log/logger.h"
#include "support/runtime/blocking.h"

namespace quenlow::runtime {

namespace {

constexpr std::string_view kLogTarget = "quenlow::runtime";

// The pool whose worker this thread is, and how deep it is in blocking scopes.
thread_local TaskPool* current_pool = nullptr;
thread_local int blocking_depth = 0;

using Clock = std::chrono::steady_clock;

}  // namespace

TaskPool::TaskPool(TaskPoolOptions options)
    : options_(std::move(options)), last_progress_(Clock::now()) {
  if (options_.max_running == 0) {
    // The floor also covers hardware_concurrency() answering 0: 2 cores give 8, 16 cores give 32.
    options_.max_running = std::max<std::size_t>(8, 2 * std::thread::hardware_concurrency());
  }
  options_.max_threads = std::max(options_.max_threads, options_.max_running);
}

TaskPool::~TaskPool() {
  shutdown();
}

bool TaskPool::spawn(std::function<void()> task) {
  return spawn(std::move(task), nullptr);
}

bool TaskPool::spawn(std::function<void()> task, std::function<void()> on_done) {
  join_exited();
  Lock lock(mutex_);
  if (stopping_) return false;
  queue_.push_back({std::move(task), std::move(on_done)});
  try {
    dispatch(lock);
  } catch (const std::system_error& error) {
    log::logger(kLogTarget)->warn("cannot start a pool thread: {}", error.what());
    // With a worker alive the task stays queued for it; with none it is taken back. The lock was
    // held throughout, so the last entry is still this task.
    if (threads_.empty()) {
      queue_.pop_back();
      return false;
    }
  }
  return true;
}

// Must not run on a worker of this pool, which would wait for its own entry in threads_ to go.
void TaskPool::shutdown() {
  {
    Lock lock(mutex_);
    stopping_ = true;
    work_ready_.notify_all();
    held_up_.notify_all();
    thread_exited_.wait(lock, [this] { return threads_.empty(); });
  }
  // Joined with the lock released, because the supervisor needs mutex_ to see stopping_ and
  // return.
  if (supervisor_.joinable()) supervisor_.join();
  join_exited();
}

std::size_t TaskPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

TaskPoolStats TaskPool::stats() const {
  std::lock_guard lock(mutex_);
  return {threads_.size(), running_, blocked_, idle_, queue_.size(), peak_threads_};
}

void TaskPool::dispatch(Lock& lock) {
  if (queue_.empty()) return;
  if (!may_start()) {
    watch_held_up();
    return;
  }
  // With 5 queued, a limit of 8 and 6 running, 2 can start: two idle workers mean a wakeup, one
  // means a new thread.
  const std::size_t startable = std::min(queue_.size(), running_limit() - running_);
  // Idle workers (woken or not yet) each take one task.
  if (idle_ >= startable) {
    work_ready_.notify_one();
    return;
  }
  if (threads_.size() < options_.max_threads) {
    start_thread(lock);
    return;
  }
  if (!ceiling_warned_) {
    ceiling_warned_ = true;
    log::logger(kLogTarget)
        ->warn("task pool at its limit of {} threads ({} in blocking waits); {} tasks wait",
               threads_.size(), blocked_, queue_.size());
  }
  if (idle_ > 0) work_ready_.notify_one();
}

void TaskPool::watch_held_up() {
  if (!supervisor_.joinable()) {
    try {
      supervisor_ = std::thread(&TaskPool::supervisor_loop, this);
    } catch (const std::system_error& error) {
      // Tried again the next time work is held back.
      log::logger(kLogTarget)->warn("cannot start the task pool's stall guard: {}", error.what());
    }
  }
  held_up_.notify_one();
}

// If std::thread throws, threads_ and idle_ are still unchanged.
void TaskPool::start_thread(Lock&) {
  // The new worker blocks on mutex_ (held by the caller) until it is registered; it starts idle.
  std::thread thread(&TaskPool::worker_loop, this);
  auto id = thread.get_id();
  threads_.emplace(id, std::move(thread));
  ++idle_;
  peak_threads_ = std::max(peak_threads_, threads_.size());
}

void TaskPool::supervisor_loop() {
  Lock lock(mutex_);
  for (;;) {
    if (stopping_ && queue_.empty()) return;
    if (queue_.empty() || running_ < running_limit()) {
      held_up_.wait(lock);
      continue;
    }
    // Each task start or end moves this forward, so the time is worked out again after every
    // wakeup.
    const auto due = last_progress_ + options_.stall_after;
    if (Clock::now() < due) {
      held_up_.wait_until(lock, due);
      continue;
    }
    // Every running task is stuck in a wait nobody marked: let one more task in.
    ++stall_allowance_;
    // Restarts the stall period, so the allowance grows by one step per stall_after rather than on
    // every pass.
    last_progress_ = Clock::now();
    log::logger(kLogTarget)
        ->debug("task pool stalled with {} running and {} queued; running limit now {}", running_,
                queue_.size(), running_limit());
    try {
      dispatch(lock);
    } catch (const std::system_error& error) {
      log::logger(kLogTarget)->warn("cannot start a pool thread: {}", error.what());
    }
  }
}

void TaskPool::worker_loop() {
  current_pool = this;
  Lock lock(mutex_);
  for (;;) {
    if (may_start()) {
      auto queued = std::move(queue_.front());
      queue_.pop_front();
      --idle_;
      ++running_;
      last_progress_ = Clock::now();
      // This task may have taken the last free slot, and no later spawn() need come to alert the
      // supervisor.
      if (!queue_.empty() && !may_start()) watch_held_up();
      lock.unlock();
      run_task(queued);
      lock.lock();
      --running_;
      ++idle_;
      last_progress_ = Clock::now();
      // An empty queue ends the stall, so the extra allowance goes and the ceiling warning may be
      // logged again.
      if (queue_.empty()) {
        stall_allowance_ = 0;
        ceiling_warned_ = false;
      }
      continue;
    }
    if (stopping_ && queue_.empty()) break;
    bool woken = work_ready_.wait_for(lock, options_.idle_timeout, [this] {
      return may_start() || (stopping_ && queue_.empty());
    });
    // A timeout ends only workers above min_threads; the others wait again.
    if (!woken && threads_.size() > options_.min_threads) break;
  }
  --idle_;
  auto self = threads_.find(std::this_thread::get_id());
  // A thread cannot join itself, so it leaves its handle for join_exited().
  exited_.push_back(std::move(self->second));
  threads_.erase(self);
  // A worker leaving during shutdown may be the last one the stall guard waits on.
  held_up_.notify_one();
  thread_exited_.notify_all();
}

void TaskPool::run_task(Queued& queued) {
  try {
    queued.task();
  } catch (const std::exception& error) {
    report(error.what());
  } catch (...) {
    report("unknown exception");
  }
  // Destroys the task's captures before on_done runs, which TaskGroup relies on to count a task as
  // finished.
  queued.task = nullptr;
  if (!queued.on_done) return;
  try {
    queued.on_done();
  } catch (...) {
    report("task completion failed");
  }
}

void TaskPool::report(const std::string& error) {
  try {
    log::logger(kLogTarget)->warn("task failed: {}", error);
    if (options_.on_error) options_.on_error(error);
  } catch (...) {
    // Dropped without a log line (the log line is what failed): reporting must never end the
    // worker.
  }
}

void TaskPool::join_exited() {
  std::vector<std::thread> exited;
  {
    std::lock_guard lock(mutex_);
    // Swapping under the lock gives each handle to one caller, and the joins then hold nobody else
    // up.
    exited.swap(exited_);
  }
  for (auto& thread : exited) thread.join();
}

void TaskPool::enter_blocking() {
  Lock lock(mutex_);
  // Lowered before dispatch(), which then sees the freed slot.
  --running_;
  ++blocked_;
  try {
    dispatch(lock);
  } catch (const std::system_error& error) {
    log::logger(kLogTarget)->warn("cannot start a pool thread: {}", error.what());
  }
}

void TaskPool::leave_blocking() {
  std::lock_guard lock(mutex_);
  --blocked_;
  // Does not wait for a slot: with 8 running, one blocks, a replacement starts, and its return
  // makes 9.
  ++running_;
}

// Only a worker's outermost scope gets the pool; nested scopes and other threads get null, so a
// task leaves running_ once.
BlockingScope::BlockingScope() : pool_(blocking_depth++ == 0 ? current_pool : nullptr) {
  if (pool_) pool_->enter_blocking();
}

BlockingScope::~BlockingScope() {
  --blocking_depth;
  if (pool_) pool_->leave_blocking();
}

}  // namespace quenlow::runtime
