// What the plugin commands of the pages act on in the hosts without a window (standard input
// and the browser bridge): windows exist only as labels, dialogs answer as cancelled (or as a
// test's script says, scripted_dialogs.h), links go to the desktop's opener, and the events
// pages emit go out through the host.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/host.h"
#include "host/headless/scripted_dialogs.h"
#include "host/plugins/plugin_target.h"

namespace quenlow::host::headless {

class HeadlessPluginTarget final : public plugins::PluginTarget {
 public:
  // Hands a link that passed the shell scope on; throws HostError.
  using LinkOpener = std::function<void(std::string_view url)>;

  // `host` must outlive the target. `open_link` none: open_link_detached with the configured
  // opener. `dialog_script`: the file of scripted dialog answers (none: every dialog cancelled).
  explicit HeadlessPluginTarget(core::Host& host, LinkOpener open_link = {},
                                std::filesystem::path dialog_script = dialog_script_path());

  // Nothing to act on: there are no windows here.
  void window_action(std::string_view label, plugins::WindowAction action,
                     std::string_view title) override;
  // Answered at once: as cancelled, or with the script's answer (HostError when it is unreadable).
  void open_dialog(const OpenDialogOptions& options,
                   std::function<void(std::vector<std::string>)> done) override;
  void save_dialog(const SaveDialogOptions& options,
                   std::function<void(std::optional<std::string>)> done) override;
  void open_link(std::string_view url) override;
  // A page does not end or restart the program here; logged and left.
  void exit_process(int code) override;
  void restart_process() override;
  // An update restarts: standard input and output pass on to the updated program, once
  // `before_restart` (set_before_restart) has returned.
  void restart_into(const std::filesystem::path& program) override;
  // What runs before an update's restart replaces the program (the browser bridge's last
  // answers going out). Before the first call.
  void set_before_restart(std::function<void()> before_restart) {
    before_restart_ = std::move(before_restart);
  }
  void emit_event(std::optional<std::string_view> window, std::string_view event,
                  std::string_view payload_json) override;

 private:
  core::Host& host_;
  LinkOpener open_link_;
  std::filesystem::path dialog_script_;
  std::function<void()> before_restart_;
};

}  // namespace quenlow::host::headless
