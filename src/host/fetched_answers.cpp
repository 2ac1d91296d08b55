#include "host/fetched_answers.h"

#include <utility>

#include "support/uuid/uuid.h"

namespace quenlow::host {

std::uint64_t FetchedAnswers::page_loaded(std::string_view window) {
  std::lock_guard lock(mutex_);
  drop_locked(window);
  const std::uint64_t load = ++last_load_;
  current_load_.insert_or_assign(std::string(window), load);
  return load;
}

void FetchedAnswers::window_closed(std::string_view window) {
  std::lock_guard lock(mutex_);
  drop_locked(window);
  if (auto found = current_load_.find(window); found != current_load_.end()) {
    current_load_.erase(found);
  }
}

std::optional<std::string> FetchedAnswers::hold(const PageRef& page, std::string message) {
  // The name is drawn before the lock: it reads the kernel's random source.
  std::string path = std::string(kPath) + uuid::new_v4();
  std::lock_guard lock(mutex_);
  auto current = current_load_.find(page.window);
  if (current == current_load_.end() || current->second != page.load) return std::nullopt;
  held_bytes_ += message.size();
  held_.emplace(path, Held{page, std::move(message)});
  return path;
}

std::optional<std::string> FetchedAnswers::take(const PageRef& page, std::string_view path) {
  std::lock_guard lock(mutex_);
  auto found = held_.find(path);
  if (found == held_.end() || found->second.page.window != page.window ||
      found->second.page.load != page.load) {
    return std::nullopt;
  }
  std::string message = std::move(found->second.message);
  held_bytes_ -= message.size();
  held_.erase(found);
  return message;
}

std::size_t FetchedAnswers::held_bytes() const {
  std::lock_guard lock(mutex_);
  return held_bytes_;
}

void FetchedAnswers::drop_locked(std::string_view window) {
  for (auto it = held_.begin(); it != held_.end();) {
    if (it->second.page.window == window) {
      held_bytes_ -= it->second.message.size();
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace quenlow::host
