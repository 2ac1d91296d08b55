// The path of the file that the artifact-viewer window shows.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quenlow::app {

class ArtifactViewerState {
 public:
  // The name commands know it by.
  static constexpr std::string_view kStateName = "state";

  // A copy of the held path; it stays held. Any thread.
  std::optional<std::string> get() const {
    std::lock_guard lock(mutex_);
    return path_;
  }

  void set(std::string path) {
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
  }

 private:
  mutable std::mutex mutex_;  // guards path_
  std::optional<std::string> path_;
};

}  // namespace quenlow::app
