// A host that adds the browser bridge to another host (the headless one): its calls and the
// bridge's arrive at the same handler, each on the thread that read it, and every event goes to
// both.
#pragma once

#include <span>
#include <string_view>

#include "host/headless/web_bridge.h"
#include "host/host.h"

namespace quenlow::host::headless {

class WebBridgeHost final : public Host {
 public:
  // `inner` and `bridge` must outlive this host.
  WebBridgeHost(Host& inner, WebBridge& bridge) : inner_(inner), bridge_(bridge) {}

  // Runs `inner`; once `on_start` has returned the bridge serves too. Calls from either reach
  // `deliver` on the thread that read them (the bridge's on its connection threads), several
  // at once: a short read answers there without waiting for another connection's. When `inner`
  // ends, the bridge stops before run() returns. Main thread.
  int run(const std::function<void()>& on_start, const CallHandler& deliver) override;

  // Both the inner host and the bridge's streams. Any thread.
  void emit(std::string_view event, std::string_view payload_json) override;
  void emit_each(std::string_view event, std::span<const std::string_view> payloads_json) override;
  void emit_to(std::string_view label, std::string_view event,
               std::string_view payload_json) override;
  // The larger of the inner host's and the bridge's streams'. Any thread.
  std::size_t undelivered_events() override;

  // The inner host's.
  bool has_window(std::string_view label) override { return inner_.has_window(label); }
  void create_window(const WindowSpec& spec) override { inner_.create_window(spec); }
  void show_window(std::string_view label) override { inner_.show_window(label); }
  void open_with_system(std::string_view path) override { inner_.open_with_system(path); }
  std::vector<std::string> open_dialog(const OpenDialogOptions& options) override {
    return inner_.open_dialog(options);
  }
  std::optional<std::string> save_dialog(const SaveDialogOptions& options) override {
    return inner_.save_dialog(options);
  }

 private:
  Host& inner_;
  WebBridge& bridge_;
};

}  // namespace quenlow::host::headless
