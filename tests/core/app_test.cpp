#include "core/app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenlow::core {
namespace {

// A host that notes each sending it is handed: one event, or several at once.
class SendingsHost final : public Host {
 public:
  void emit(std::string_view event, std::string_view payload_json) override {
    sendings.push_back(std::string(event) + " " + std::string(payload_json));
  }
  void emit_each(std::string_view event, std::span<const std::string_view> payloads_json) override {
    std::string all = std::string(event) + " each";
    for (std::string_view payload : payloads_json) all += " " + std::string(payload);
    sendings.push_back(all);
  }
  void emit_to(std::string_view, std::string_view, std::string_view) override {}
  bool has_window(std::string_view) override { return false; }
  void create_window(const WindowSpec&) override {}
  void show_window(std::string_view) override {}
  void open_with_system(std::string_view) override {}
  std::vector<std::string> open_dialog(const OpenDialogOptions&) override { return {}; }
  std::optional<std::string> save_dialog(const SaveDialogOptions&) override { return {}; }

  std::vector<std::string> sendings;
};

// Several events of one name reach the host in one sending and each listener of that name one by
// one; the handle's emitter sends both ways.
TEST(App, SeveralEventsOfOneNameReachTheHostAtOnceAndEveryListener) {
  SendingsHost host;
  runtime::TaskPool pool;
  App app(host, pool);
  std::vector<std::string> heard;
  app.listen("e:lines", [&](std::string_view payload) { heard.emplace_back(payload); });
  app.listen("e:other", [&](std::string_view payload) {
    heard.emplace_back("other " + std::string(payload));
  });
  const std::vector<std::string_view> payloads = {"1", "2", "3"};
  app.emit_each("e:lines", payloads);
  records::EventEmitter emit = app.emitter();
  emit.each("e:lines", std::span(payloads).first(2));
  emit("e:lines", "4");
  EXPECT_EQ(host.sendings,
            (std::vector<std::string>{"e:lines each 1 2 3", "e:lines each 1 2", "e:lines 4"}));
  EXPECT_EQ(heard, (std::vector<std::string>{"1", "2", "3", "1", "2", "4"}));
}

}  // namespace
}  // namespace quenlow::core
