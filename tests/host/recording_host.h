// Test helper: a Host that records what is emitted and runs no loop of its own.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"

namespace quenlow::host {

class RecordingHost final : public Host {
 public:
  struct Event {
    std::string window;  // empty for an event to every window
    std::string name;
    std::string payload;
  };

  int run(const std::function<void()>& on_start, const CallHandler&) override {
    on_start();
    return 0;
  }
  void emit(std::string_view event, std::string_view payload_json) override {
    std::lock_guard lock(mutex_);
    events_.push_back({"", std::string(event), std::string(payload_json)});
  }
  void emit_to(std::string_view label, std::string_view event,
               std::string_view payload_json) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(label), std::string(event), std::string(payload_json)});
  }
  bool has_window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    return windows_.count(std::string(label)) != 0;
  }
  void create_window(const WindowSpec& spec) override {
    std::lock_guard lock(mutex_);
    windows_.insert(spec.label);
  }
  void show_window(std::string_view) override {}
  void open_with_system(std::string_view path) override {
    std::lock_guard lock(mutex_);
    opened_.emplace_back(path);
  }
  std::vector<std::string> open_dialog(const OpenDialogOptions&) override { return {}; }
  std::optional<std::string> save_dialog(const SaveDialogOptions&) override { return {}; }

  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // What open_with_system was asked to open, in order.
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
  std::vector<std::string> opened_;
  std::set<std::string> windows_{"main"};
};

}  // namespace quenlow::host
