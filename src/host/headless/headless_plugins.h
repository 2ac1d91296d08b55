// What the plugin commands of the pages act on in the hosts without a window (standard input
// and the browser bridge): windows exist only as labels, dialogs answer as cancelled, links go to
// the desktop's opener, and the events pages emit go out through the host.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/host.h"
#include "host/plugins/plugin_target.h"

namespace quenlow::host::headless {

class HeadlessPluginTarget final : public plugins::PluginTarget {
 public:
  // Hands a link that passed the shell scope on; throws HostError.
  using LinkOpener = std::function<void(std::string_view url)>;

  // `host` must outlive the target. `open_link` none: open_link_detached with the configured
  // opener.
  explicit HeadlessPluginTarget(core::Host& host, LinkOpener open_link = {});

  // Nothing to act on: there are no windows here.
  void window_action(std::string_view label, plugins::WindowAction action,
                     std::string_view title) override;
  // Answered at once as cancelled.
  void open_dialog(const OpenDialogOptions& options,
                   std::function<void(std::vector<std::string>)> done) override;
  void save_dialog(const SaveDialogOptions& options,
                   std::function<void(std::optional<std::string>)> done) override;
  void open_link(std::string_view url) override;
  // A page does not end or restart the program here; logged and left.
  void exit_process(int code) override;
  void restart_process() override;
  void emit_event(std::optional<std::string_view> window, std::string_view event,
                  std::string_view payload_json) override;

 private:
  core::Host& host_;
  LinkOpener open_link_;
};

}  // namespace quenlow::host::headless
