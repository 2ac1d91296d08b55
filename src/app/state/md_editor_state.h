// The document that the Markdown-editor window edits.
#pragma once

#include <mutex>
#include <optional>
#include <string_view>

#include "records/command_results.h"

namespace quenlow::app {

class MdEditorState {
 public:
  // The name commands know it by.
  static constexpr std::string_view kStateName = "state";

  // A copy of the held target; it stays held. Any thread.
  std::optional<records::MdEditorTarget> get() const {
    std::lock_guard lock(mutex_);
    return target_;
  }

  void set(records::MdEditorTarget target) {
    std::lock_guard lock(mutex_);
    target_ = std::move(target);
  }

 private:
  mutable std::mutex mutex_;  // guards target_
  std::optional<records::MdEditorTarget> target_;
};

}  // namespace quenlow::app
