#include "support/runtime/task_pool.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "support/log/logger.h"

namespace quenlow::runtime {

namespace {

constexpr std::string_view kLogTarget = "quenlow::runtime";

}  // namespace

TaskPool::TaskPool(TaskPoolOptions options) : options_(std::move(options)) {
  if (options_.eager_threads == 0) {
    options_.eager_threads = std::max<std::size_t>(4, 2 * std::thread::hardware_concurrency());
  }
}

TaskPool::~TaskPool() {
  shutdown();
}

bool TaskPool::spawn(std::function<void()> task) { return spawn(std::move(task), nullptr); }

bool TaskPool::spawn(std::function<void()> task, std::function<void()> on_done) {
  join_exited();
  std::unique_lock lock(mutex_);
  if (stopping_) return false;
  queue_.push_back({std::chrono::steady_clock::now(), std::move(task), std::move(on_done)});
  if (idle_ >= queue_.size()) {
    work_ready_.notify_one();
    return true;
  }
  if (threads_.size() >= options_.eager_threads) {
    if (!supervisor_.joinable()) supervisor_ = std::thread(&TaskPool::supervisor_loop, this);
    backlog_.notify_one();
    return true;
  }
  try {
    start_thread(lock);
  } catch (const std::system_error& error) {
    log::logger(kLogTarget)->warn("cannot start a pool thread: {}", error.what());
    if (threads_.empty()) {
      queue_.pop_back();
      return false;
    }
  }
  return true;
}

void TaskPool::shutdown() {
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    work_ready_.notify_all();
    backlog_.notify_all();
    thread_exited_.wait(lock, [this] { return threads_.empty(); });
  }
  if (supervisor_.joinable()) supervisor_.join();
  join_exited();
}

std::size_t TaskPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void TaskPool::start_thread(std::unique_lock<std::mutex>&) {
  // The new worker blocks on mutex_ (held by the caller) until it is registered.
  std::thread thread(&TaskPool::worker_loop, this);
  auto id = thread.get_id();
  threads_.emplace(id, std::move(thread));
}

void TaskPool::supervisor_loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (queue_.empty() || idle_ >= queue_.size()) {
      backlog_.wait(lock);
      continue;
    }
    const auto due = queue_.front().since + options_.grow_after;
    if (std::chrono::steady_clock::now() < due) {
      backlog_.wait_until(lock, due);
      continue;
    }
    try {
      start_thread(lock);
    } catch (const std::system_error& error) {
      log::logger(kLogTarget)->warn("cannot start a pool thread: {}", error.what());
      backlog_.wait_for(lock, std::chrono::milliseconds(100));
      continue;
    }
    // The new worker takes the oldest task; wait for it before judging the next one.
    backlog_.wait_for(lock, options_.grow_after);
  }
}

void TaskPool::worker_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!queue_.empty()) {
      auto queued = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      run_task(queued);
      lock.lock();
      continue;
    }
    if (stopping_) break;
    ++idle_;
    bool woken = work_ready_.wait_for(lock, options_.idle_timeout,
                                      [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (!woken && threads_.size() > options_.min_threads) break;
  }
  auto self = threads_.find(std::this_thread::get_id());
  exited_.push_back(std::move(self->second));
  threads_.erase(self);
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
    // Reporting must never end the worker.
  }
}

void TaskPool::join_exited() {
  std::vector<std::thread> exited;
  {
    std::lock_guard lock(mutex_);
    exited.swap(exited_);
  }
  for (auto& thread : exited) thread.join();
}

}  // namespace quenlow::runtime
