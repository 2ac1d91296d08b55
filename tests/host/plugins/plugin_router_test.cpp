#include "host/plugins/plugin_router.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "host/plugins/shell_scope.h"

namespace quenlow::host {

bool operator==(const Reply& a, const Reply& b) {
  return a.ok == b.ok && a.body == b.body;
}
void PrintTo(const Reply& reply, std::ostream* out) {
  *out << (reply.ok ? "ok " : "err ") << reply.body;
}

namespace plugins {
namespace {

// Records what the router asks of the host; dialogs answer with the scripted choice.
class FakeTarget final : public PluginTarget {
 public:
  struct Action {
    std::string label;
    WindowAction action;
    std::string title;
    bool operator==(const Action&) const = default;
  };

  void window_action(std::string_view label, WindowAction action, std::string_view title) override {
    if (inside.exchange(true)) overlapped = true;
    actions.push_back({std::string(label), action, std::string(title)});
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    inside = false;
  }
  void open_dialog(const OpenDialogOptions& options,
                   std::function<void(std::vector<std::string>)> done) override {
    opened = options;
    done(open_choice);
  }
  void save_dialog(const SaveDialogOptions& options,
                   std::function<void(std::optional<std::string>)> done) override {
    saved = options;
    done(save_choice);
  }
  void open_link(std::string_view url) override { links.emplace_back(url); }
  void exit_process(int code) override { exit_code = code; }
  void restart_process() override { restarted = true; }
  void restart_into(const std::filesystem::path&) override { restarted = true; }
  void emit_event(std::optional<std::string_view> window, std::string_view event,
                  std::string_view payload_json) override {
    events.push_back(std::string(window.value_or("*")) + " " + std::string(event) + " " +
                     std::string(payload_json));
  }

  std::vector<Action> actions;
  std::vector<std::string> links;
  std::vector<std::string> events;
  std::vector<std::string> open_choice;
  std::optional<std::string> save_choice;
  std::optional<OpenDialogOptions> opened;
  std::optional<SaveDialogOptions> saved;
  std::optional<int> exit_code;
  bool restarted = false;
  std::atomic<bool> inside{false};
  std::atomic<bool> overlapped{false};
};

class PluginRouterTest : public testing::Test {
 protected:
  // Runs one call from `window` and answers what it was answered with.
  std::optional<Reply> call(std::string command, nlohmann::json args = nlohmann::json::object(),
                            std::string window = "main") {
    std::optional<Reply> reply;
    Call c{std::move(command), Payload::json(std::move(args)), Origin{std::move(window), true},
           Resolver([&reply](Reply r) { reply = std::move(r); })};
    handled = router.handle(c);
    return reply;
  }

  static Reply ok(std::string body) { return Reply{true, std::move(body)}; }
  static Reply err(std::string body) { return Reply{false, std::move(body)}; }

  FakeTarget target;
  std::optional<std::vector<std::string>> current_link;
  std::vector<std::string> registered;
  PluginRouter router{
      target, PluginSettings{"0.1.9", "Quenlow", "com.quenlow.app", [this] { return current_link; },
                             [this](std::string_view scheme) { registered.emplace_back(scheme); },
                             nullptr, nullptr}};
  bool handled = false;
};

TEST_F(PluginRouterTest, ApplicationCommandsAreLeftToTheDispatcher) {
  Call c{"get_setting", Payload::json({{"key", "theme"}}), Origin{"main", true},
         Resolver([](Reply) {})};
  EXPECT_FALSE(router.handle(c));
  EXPECT_TRUE(c.resolver.pending());
  EXPECT_EQ(c.command, "get_setting");
}

TEST_F(PluginRouterTest, WindowCommandsActOnTheCallingWindow) {
  EXPECT_EQ(call("plugin:window|minimize", {{"label", "main"}}), ok("null"));
  EXPECT_EQ(call("plugin:window|toggle_maximize", {{"label", "main"}}), ok("null"));
  EXPECT_EQ(call("plugin:window|internal_toggle_maximize", {{"label", "main"}}), ok("null"));
  EXPECT_EQ(call("plugin:window|start_dragging", {{"label", "main"}}), ok("null"));
  // The label argument never redirects the command to another window.
  EXPECT_EQ(call("plugin:window|close", {{"label", "main"}}, "artifact-viewer"), ok("null"));
  EXPECT_EQ(call("plugin:window|destroy", {{"label", "md-editor"}}, "md-editor"), ok("null"));
  EXPECT_EQ(call("plugin:window|set_title", {{"label", "artifact-viewer"}, {"value", "a.md"}},
                 "artifact-viewer"),
            ok("null"));
  std::vector<FakeTarget::Action> expected = {
      {"main", WindowAction::kMinimize, ""},
      {"main", WindowAction::kToggleMaximize, ""},
      {"main", WindowAction::kToggleMaximize, ""},
      {"main", WindowAction::kStartDragging, ""},
      {"artifact-viewer", WindowAction::kClose, ""},
      {"md-editor", WindowAction::kDestroy, ""},
      {"artifact-viewer", WindowAction::kSetTitle, "a.md"},
  };
  EXPECT_EQ(target.actions, expected);
}

// A host without a window delivers on several threads at once (its reader, each bridge
// connection); the target still sees one plugin call at a time.
TEST_F(PluginRouterTest, PluginCallsFromSeveralThreadsActOneAtATime) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < 10; ++i) {
        Call c{"plugin:window|minimize", Payload::json({{"label", "main"}}), Origin{"main", true},
               Resolver([](Reply) {})};
        router.handle(c);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(target.actions.size(), 40u);
  EXPECT_FALSE(target.overlapped);
}

TEST_F(PluginRouterTest, RefusedAndUnknownCommandsAreAnsweredWithTheFrameworkTexts) {
  EXPECT_EQ(call("plugin:dialog|message", {{"message", "hi"}}),
            err("Command plugin:dialog|message not allowed by ACL"));
  EXPECT_EQ(call("plugin:window|minimize", {}, "other"),
            err("Command plugin:window|minimize not allowed by ACL"));
  // Granted, but no plugin here implements it: the command part is named.
  EXPECT_EQ(call("plugin:menu|new"), err("Command new not found"));
  EXPECT_EQ(call("plugin:window|is_maximized"), err("Command is_maximized not found"));
  EXPECT_TRUE(target.actions.empty());
}

TEST_F(PluginRouterTest, ArgumentsOfTheWrongShapeAreRefused) {
  auto reply = call("plugin:window|set_title", {{"label", "main"}});
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->body.rfind("invalid args for command set_title: missing field `value`", 0), 0U)
      << reply->body;
  reply = call("plugin:shell|open", {{"path", 5}});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body.rfind("invalid args for command open: invalid type: integer `5`", 0), 0U)
      << reply->body;
}

struct LinkCase {
  std::string_view path;
  bool opened;
};

class ShellOpen : public PluginRouterTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(ShellOpen, PassesOnlyMailTelephoneAndWebLinks) {
  std::string path(GetParam().path);
  auto reply = call("plugin:shell|open", {{"path", path}});
  if (GetParam().opened) {
    EXPECT_EQ(reply, ok("null"));
    EXPECT_EQ(target.links, std::vector<std::string>{path});
  } else {
    EXPECT_EQ(reply, err("Scoped command argument at position 0 was found, but failed regex "
                         "validation ^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+"));
    EXPECT_TRUE(target.links.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, ShellOpen,
    testing::Values(LinkCase{"https://example.com/login.html", true},
                    LinkCase{"http://localhost:3000/login.html", true},
                    LinkCase{"mailto:someone@example.com", true}, LinkCase{"tel:12345", true},
                    LinkCase{"https://例子.测试/", true}, LinkCase{"file:///etc/passwd", false},
                    LinkCase{"HTTPS://example.com", false}, LinkCase{"mailto:a", false},
                    LinkCase{"tel:1", false}, LinkCase{"http://a", false},
                    LinkCase{"https://a", false}, LinkCase{"https://", false},
                    LinkCase{"javascript:alert(1)", false}, LinkCase{"/usr/bin/xterm", false},
                    LinkCase{" https://example.com", false}, LinkCase{"", false}),
    quenlow::testing_names::NameByField<&LinkCase::path>{});

TEST_F(PluginRouterTest, AppAndDeepLinkCommandsAnswerFromTheSettings) {
  EXPECT_EQ(call("plugin:app|version"), ok("\"0.1.9\""));
  EXPECT_EQ(call("plugin:app|name"), ok("\"Quenlow\""));
  EXPECT_EQ(call("plugin:deep-link|get_current"), ok("null"));
  current_link = std::vector<std::string>{"quenlow://auth?token=t"};
  EXPECT_EQ(call("plugin:deep-link|get_current"), ok("[\"quenlow://auth?token=t\"]"));
  EXPECT_EQ(call("plugin:deep-link|register", {{"protocol", "quenlow"}}), ok("null"));
  EXPECT_EQ(registered, std::vector<std::string>{"quenlow"});
}

TEST_F(PluginRouterTest, OpenDialogAnswersAPathAListOrNull) {
  target.open_choice = {"/home/u/a"};
  EXPECT_EQ(call("plugin:dialog|open",
                 {{"options",
                   {{"directory", true},
                    {"title", "选择文件夹"},
                    {"filters", {{{"name", "Text"}, {"extensions", {"md", "txt"}}}}}}}}),
            ok("\"/home/u/a\""));
  ASSERT_TRUE(target.opened);
  EXPECT_TRUE(target.opened->directory);
  EXPECT_FALSE(target.opened->multiple);
  EXPECT_EQ(target.opened->title, "选择文件夹");
  ASSERT_EQ(target.opened->filters.size(), 1U);
  EXPECT_EQ(target.opened->filters[0].extensions, (std::vector<std::string>{"md", "txt"}));

  target.open_choice = {"/a", "/b"};
  EXPECT_EQ(call("plugin:dialog|open", {{"options", {{"multiple", true}}}}), ok("[\"/a\",\"/b\"]"));
  target.open_choice = {};
  EXPECT_EQ(call("plugin:dialog|open", {}), ok("null"));
}

TEST_F(PluginRouterTest, SaveDialogAnswersAPathOrNull) {
  target.save_choice = "/home/u/chat.md";
  EXPECT_EQ(call("plugin:dialog|save", {{"options", {{"defaultPath", "chat.md"}}}}),
            ok("\"/home/u/chat.md\""));
  ASSERT_TRUE(target.saved);
  EXPECT_EQ(target.saved->default_path, "chat.md");
  target.save_choice.reset();
  EXPECT_EQ(call("plugin:dialog|save", {}), ok("null"));
}

TEST_F(PluginRouterTest, ProcessAndEventCommands) {
  EXPECT_EQ(call("plugin:process|exit", {{"code", 3}}), ok("null"));
  EXPECT_EQ(target.exit_code, 3);
  EXPECT_EQ(call("plugin:process|restart"), ok("null"));
  EXPECT_TRUE(target.restarted);
  EXPECT_EQ(call("plugin:event|listen", {{"event", "x"}}), ok("null"));
  EXPECT_EQ(call("plugin:event|emit", {{"event", "x"}, {"payload", {{"a", 1}}}}), ok("null"));
  EXPECT_EQ(call("plugin:event|emit_to", {{"target", "md-editor"}, {"event", "y"}}), ok("null"));
  EXPECT_EQ(target.events, (std::vector<std::string>{"* x {\"a\":1}", "md-editor y null"}));
}

TEST(ShellScope, PatternTextIsTheOneShown) {
  EXPECT_EQ(kShellOpenPattern, "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+");
  EXPECT_FALSE(shell_open_refusal("https://example.com"));
}

}  // namespace
}  // namespace plugins
}  // namespace quenlow::host
