#include "support/runtime/task_pool.h"

#include <exception>
#include <system_error>
#include <utility>

#include "support/log/logger.h"

namespace quenlow::runtime {

namespace {

constexpr std::string_view kLogTarget = "quenlow::runtime";

}  // namespace

TaskPool::TaskPool(TaskPoolOptions options) : options_(std::move(options)) {}

TaskPool::~TaskPool() {
  shutdown();
}

bool TaskPool::spawn(std::function<void()> task) {
  join_exited();
  std::unique_lock lock(mutex_);
  if (stopping_) return false;
  queue_.push_back(std::move(task));
  if (idle_ >= queue_.size()) {
    work_ready_.notify_one();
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
    thread_exited_.wait(lock, [this] { return threads_.empty(); });
  }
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

void TaskPool::worker_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!queue_.empty()) {
      auto task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      run_task(task);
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

void TaskPool::run_task(std::function<void()>& task) {
  try {
    task();
    task = nullptr;
  } catch (const std::exception& error) {
    task = nullptr;
    report(error.what());
  } catch (...) {
    task = nullptr;
    report("unknown exception");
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
