// A mutex whose lock can give up at a deadline (a std::timed_mutex look-alike for
// std::unique_lock). std::timed_mutex waits through pthread_mutex_clocklock, which
// ThreadSanitizer does not follow: it then takes the lock as never held and every unlock as
// misuse. This one waits on a condition variable, which every tool sees.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quenlow::runtime {

class TimedMutex {
 public:
  TimedMutex() = default;
  TimedMutex(const TimedMutex&) = delete;
  TimedMutex& operator=(const TimedMutex&) = delete;

  // Waits as long as it takes. Any thread.
  void lock() {
    std::unique_lock guard(mutex_);
    released_.wait(guard, [this] { return !held_; });
    held_ = true;
  }

  // Takes the lock only when it is free now. Any thread.
  bool try_lock() {
    std::lock_guard guard(mutex_);
    if (held_) return false;
    held_ = true;
    return true;
  }

  // Takes the lock once it is free, false when `deadline` passes first. Any thread.
  template <class Clock, class Duration>
  bool try_lock_until(const std::chrono::time_point<Clock, Duration>& deadline) {
    std::unique_lock guard(mutex_);
    if (!released_.wait_until(guard, deadline, [this] { return !held_; })) return false;
    held_ = true;
    return true;
  }

  // Releases the lock; called by its holder.
  void unlock() {
    {
      std::lock_guard guard(mutex_);
      held_ = false;
    }
    released_.notify_one();
  }

 private:
  std::mutex mutex_;                  // guards held_
  std::condition_variable released_;  // notified when held_ turns false
  bool held_ = false;
};

}  // namespace quenlow::runtime
