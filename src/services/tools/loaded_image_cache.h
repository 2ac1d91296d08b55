// The images that ReadImage loaded in one run, by image id, as data URLs. One cache per run,
// shared by every call of the run and by the loop's image step; any thread.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace quenlow::services::tools {

class LoadedImageCache {
 public:
  using Map = std::unordered_map<std::string, std::string>;

  // Stores `url` under `id`, replacing an earlier value; true when `id` was there before.
  bool insert(const std::string& id, std::string url) {
    std::lock_guard lock(mutex_);
    auto [slot, inserted] = images_.try_emplace(id);
    slot->second = std::move(url);
    return !inserted;
  }

  // A copy of the URL of `id`, none when the cache lacks it.
  std::optional<std::string> find(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto found = images_.find(id);
    if (found == images_.end()) return std::nullopt;
    return found->second;
  }

  // Runs `visit` with the map locked (the loop's walk over one answer's results). `visit` must
  // not call back into the cache.
  void with_images(const std::function<void(const Map&)>& visit) const {
    std::lock_guard lock(mutex_);
    visit(images_);
  }

 private:
  mutable std::mutex mutex_;  // guards images_
  Map images_;
};

}  // namespace quenlow::services::tools
