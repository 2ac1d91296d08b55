// One optional value shared between threads: set replaces it, get copies it. The lock is held
// only while the value is copied or replaced.
#pragma once

#include <mutex>
#include <optional>
#include <utility>

namespace quenlow::runtime {

template <class T>
class SharedSlot {
 public:
  // A copy of the held value, none until one is set; it stays held. Any thread.
  std::optional<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  // Replaces the held value. Any thread.
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;  // guards value_
  std::optional<T> value_;
};

}  // namespace quenlow::runtime
