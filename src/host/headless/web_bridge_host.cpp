/*
 * Pairs an inner host with the browser bridge. run() starts the bridge from within the inner
 * host's start callback and stops it through a scope guard, while events go to the inner host
 * first and then to the bridge.
 */
#include "host/headless/web_bridge_host.h"

#include <algorithm>

namespace quenlow::host::headless {

namespace {

// Stops the bridge however run() is left.
class StopOnExit {
 public:
  explicit StopOnExit(WebBridge& bridge) : bridge_(bridge) {}
  StopOnExit(const StopOnExit&) = delete;
  StopOnExit& operator=(const StopOnExit&) = delete;
  ~StopOnExit() { bridge_.stop(); }

 private:
  WebBridge& bridge_;
};

}  // namespace

int WebBridgeHost::run(const std::function<void()>& on_start, const CallHandler& deliver) {
  // Declared before the inner loop starts, so the bridge is also stopped when on_start or the loop
  // throws.
  StopOnExit stop(bridge_);
  return inner_.run(
      [&] {
        on_start();
        bridge_.serve(deliver);
      },
      deliver);
}

void WebBridgeHost::emit(std::string_view event, std::string_view payload_json) {
  inner_.emit(event, payload_json);
  bridge_.emit(event, payload_json);
}

void WebBridgeHost::emit_each(std::string_view event,
                              std::span<const std::string_view> payloads_json) {
  inner_.emit_each(event, payloads_json);
  bridge_.emit_each(event, payloads_json);
}

std::size_t WebBridgeHost::undelivered_events() {
  return std::max(inner_.undelivered_events(), bridge_.undelivered_events());
}

void WebBridgeHost::emit_to(std::string_view label, std::string_view event,
                            std::string_view payload_json) {
  // The inner host decides which labels exist; for an unknown one the bridge gets nothing either.
  if (!inner_.has_window(label)) return;
  inner_.emit_to(label, event, payload_json);
  bridge_.emit_to(label, event, payload_json);
}

}  // namespace quenlow::host::headless
