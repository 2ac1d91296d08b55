// Test helper: a Host that records what is emitted and runs no loop of its own.
#pragma once

#include <mutex>
#include <optional>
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
    if (build_failure_) throw HostError(*build_failure_);
    if (!windows_.insert(spec.label).second) {
      throw HostError("a window with label `" + spec.label + "` already exists");
    }
    built_.push_back(spec);
  }
  void show_window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    if (!windows_.count(std::string(label))) {
      throw HostError("window not found: " + std::string(label));
    }
    shown_.emplace_back(label);
  }
  // Every later create_window fails with `text`; none: builds work again.
  void fail_builds(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    build_failure_ = std::move(text);
  }
  // The user closes the window.
  void close_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    windows_.erase(label);
  }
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
  // The windows built, in order.
  std::vector<WindowSpec> built() const {
    std::lock_guard lock(mutex_);
    return built_;
  }
  // The labels of the windows brought to the front, in order.
  std::vector<std::string> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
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
  std::vector<WindowSpec> built_;
  std::vector<std::string> shown_;
  std::optional<std::string> build_failure_;
  std::set<std::string> windows_{"main"};
};

}  // namespace quenlow::host
