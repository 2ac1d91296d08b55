// The state registry: the shared state objects of the process, one per type, found by type.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>

namespace quenlow::core {

class StateRegistry {
 public:
  // Registers `object` under its type. The first object of a type stays: a second registration
  // leaves it in place and answers false. Objects are never removed. Any thread.
  template <class T>
  bool manage(std::shared_ptr<T> object) {
    std::unique_lock lock(mutex_);
    return objects_.try_emplace(std::type_index(typeid(T)), std::move(object)).second;
  }

  // The object registered under T, or nullptr while none is. Any thread.
  template <class T>
  std::shared_ptr<T> get() const {
    std::shared_lock lock(mutex_);
    auto found = objects_.find(std::type_index(typeid(T)));
    if (found == objects_.end()) return nullptr;
    return std::static_pointer_cast<T>(found->second);
  }

 private:
  mutable std::shared_mutex mutex_;  // guards objects_ (the objects guard themselves)
  std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
};

}  // namespace quenlow::core
