// The desktop host: real windows (GTK 3) holding web views (WebKitGTK 4.1) on the embedded front
// end, the page bridge in each, the plugin commands the windows are granted, and WebDriver
// automation of the real window.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/plugins/plugin_target.h"
#include "host/window_host.h"

namespace quenlow::host::gtk {

struct GtkHostOptions {
  // The application data folder; the web views keep their storage in its "webview" folder
  // (in memory only when empty).
  std::filesystem::path data_dir;
  // Accept a WebDriver session and build the main window for it instead of at start.
  bool automation = false;
  // The configured main window: no system frame, centred.
  WindowSpec main_window{"main", "Quenlow", 1280, 800, 900, 600, "index.html", false, true};
};

class GtkHost final : public WindowHost {
 public:
  // Main thread. Nothing of GTK is touched before run().
  explicit GtkHost(GtkHostOptions options);
  ~GtkHost() override;

  // The windows, dialogs and desktop of this host, for the pages' plugin commands.
  plugins::PluginTarget& plugin_target() override;

  // Opens the display and the main window, calls `on_start`, then runs the GTK main loop until
  // the last window has closed or a page asked the process to exit. Answers the exit status;
  // 1 with "Failed to launch Quenlow: …" on standard error when there is no display.
  int run(const std::function<void()>& on_start, const CallHandler& deliver) override;

  void emit(std::string_view event, std::string_view payload_json) override;
  // One lock of the event queue for all of them.
  void emit_each(std::string_view event, std::span<const std::string_view> payloads_json) override;
  void emit_to(std::string_view label, std::string_view event,
               std::string_view payload_json) override;
  // Events on their way to the main loop or inside scripts the pages have not run yet.
  std::size_t undelivered_events() override;

  bool has_window(std::string_view label) override;
  // Builds a window on the page `spec.page`, framed and placed as `spec` says; HostError when
  // the label is taken or the host has ended.
  void create_window(const WindowSpec& spec) override;
  void show_window(std::string_view label) override;

  void open_with_system(std::string_view path) override;
  std::vector<std::string> open_dialog(const OpenDialogOptions& options) override;
  std::optional<std::string> save_dialog(const SaveDialogOptions& options) override;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// The window program's factory: a GtkHost with the configured main window.
std::unique_ptr<WindowHost> make_window_host(WindowHostOptions options);

// True when a WebDriver started the program (it sets WEBKIT_INSPECTOR_SERVER) or
// "--automation" is among the program's arguments.
bool automation_requested(const std::vector<std::string>& args);

}  // namespace quenlow::host::gtk
