// What the plugin commands act on, implemented by each host, and the values they answer from.
// Knows no platform.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "services/updater/updater.h"
#include "version.h"

namespace quenlow::host::plugins {

enum class WindowAction {
  kMinimize,
  kUnminimize,
  kMaximize,
  kToggleMaximize,
  kClose,  // asks the page first (close request), as the window's close button does
  kDestroy,
  kStartDragging,
  kSetTitle,
};

// What the plugin commands act on. Called on the host's delivering thread.
class PluginTarget {
 public:
  virtual ~PluginTarget() = default;

  // Acts on the window `label`; `title` is the new title for kSetTitle. Throws HostError.
  virtual void window_action(std::string_view label, WindowAction action,
                             std::string_view title) = 0;
  // Shows a dialog without blocking; `done` runs once, on the delivering thread, with the
  // choice (empty / none when cancelled).
  virtual void open_dialog(const OpenDialogOptions& options,
                           std::function<void(std::vector<std::string>)> done) = 0;
  virtual void save_dialog(const SaveDialogOptions& options,
                           std::function<void(std::optional<std::string>)> done) = 0;
  // Hands a link that passed the shell scope to the system. Throws HostError.
  virtual void open_link(std::string_view url) = 0;
  // Ends the process with `code` once the current call has been answered.
  virtual void exit_process(int code) = 0;
  // Starts the program anew and ends this process.
  virtual void restart_process() = 0;
  // Starts `program` (an updated copy of this one) with this process's arguments in place of
  // this process. Any thread.
  virtual void restart_into(const std::filesystem::path& program) = 0;
  // An event a page emits: to every window, or only to `window` when given. Any thread.
  virtual void emit_event(std::optional<std::string_view> window, std::string_view event,
                          std::string_view payload_json) = 0;
};

// Values and services the app, deep-link, process and updater plugins answer from.
struct PluginSettings {
  std::string version = kVersion;
  std::string name = "Quenlow";
  std::string identifier = "com.quenlow.app";
  // The current deep link (the start's link or a later one), handed out once; none when there
  // is none.
  std::function<std::optional<std::vector<std::string>>()> current_deep_link;
  // Registers a link scheme for the current user; unset means nothing to do.
  std::function<void(std::string_view scheme)> register_scheme;
  // The updater's checks and installs; none: its commands fail with "更新功能不可用".
  std::shared_ptr<services::updater::Updater> updater;
  // Runs blocking work (the updater's) off the delivering thread, tracked; unset: on a thread
  // of its own.
  std::function<void(std::function<void()>)> spawn;
};

}  // namespace quenlow::host::plugins
