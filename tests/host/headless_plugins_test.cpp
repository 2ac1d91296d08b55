#include "host/headless/headless_plugins.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "core/temp_dir.h"
#include "host/headless/link_opener.h"
#include "host/headless/scripted_dialogs.h"
#include "host/plugins/plugin_router.h"
#include "host/recording_host.h"
#include "support/wait_limit.h"

namespace quenlow::host::headless {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class HeadlessPluginsTest : public ::testing::Test {
 protected:
  // "ok {body}" or "err {text}" of one plugin call from the main window.
  std::string call(std::string command, nlohmann::json args = nlohmann::json::object()) {
    std::string answer = "<none>";
    Call c{std::move(command), Payload::json(std::move(args)), Origin{"main", true},
           Resolver([&answer](Reply reply) { answer = (reply.ok ? "ok " : "err ") + reply.body; })};
    EXPECT_TRUE(router_.handle(c));
    return answer;
  }

  RecordingHost host_;
  std::vector<std::string> opened_;
  HeadlessPluginTarget target_{host_, [this](std::string_view url) { opened_.emplace_back(url); }};
  plugins::PluginRouter router_{target_, plugins::PluginSettings{}};
};

TEST_F(HeadlessPluginsTest, TheAppAndWindowCommandsAnswerWithoutAWindow) {
  EXPECT_EQ(call("plugin:app|version"), "ok \"0.1.9\"");
  EXPECT_EQ(call("plugin:app|name"), "ok \"Quenlow\"");
  for (const char* action : {"minimize", "toggle_maximize", "close", "destroy", "start_dragging"}) {
    EXPECT_EQ(call(std::string("plugin:window|") + action, {{"label", "main"}}), "ok null")
        << action;
  }
  EXPECT_EQ(call("plugin:deep-link|get_current"), "ok null");
}

TEST_F(HeadlessPluginsTest, DialogsAnswerAsCancelled) {
  EXPECT_EQ(call("plugin:dialog|open", {{"options", {{"multiple", true}}}}), "ok null");
  EXPECT_EQ(call("plugin:dialog|save", {{"options", {{"title", "t"}}}}), "ok null");
}

// A dialog answers what the script file holds when it is asked; the file may change between two.
TEST(ScriptedDialogs, AnswerWhatTheScriptHoldsAtEachDialog) {
  TempDir dir;
  const fs::path script = dir.path() / "answers.json";
  RecordingHost host;
  HeadlessPluginTarget target(
      host, [](std::string_view) {}, script);
  plugins::PluginRouter router(target, plugins::PluginSettings{});
  auto call = [&router](std::string command, nlohmann::json options) {
    std::string answer = "<none>";
    Call c{std::move(command), Payload::json({{"options", std::move(options)}}),
           Origin{"main", true},
           Resolver([&answer](Reply reply) { answer = (reply.ok ? "ok " : "err ") + reply.body; })};
    router.handle(c);
    return answer;
  };
  struct Case {
    std::optional<std::string> script;  // none: no file
    std::string open;
    std::string open_multiple;
    std::string save;
  };
  const Case cases[] = {
      {std::nullopt, "ok null", "ok null", "ok null"},
      {"null", "ok null", "ok null", "ok null"},
      {R"("/tmp/备份")", R"(ok "/tmp/备份")", R"(ok ["/tmp/备份"])", R"(ok "/tmp/备份")"},
      {R"(["/a.zip","/b.zip"])", R"(ok "/a.zip")", R"(ok ["/a.zip","/b.zip"])", R"(ok "/a.zip")"},
      {"[]", "ok null", "ok null", "ok null"},
  };
  for (const Case& c : cases) {
    if (c.script) {
      std::ofstream(script) << *c.script;
    } else {
      fs::remove(script);
    }
    const std::string name = c.script.value_or("<no file>");
    EXPECT_EQ(call("plugin:dialog|open", {{"directory", true}}), c.open) << name;
    EXPECT_EQ(call("plugin:dialog|open", {{"multiple", true}}), c.open_multiple) << name;
    EXPECT_EQ(call("plugin:dialog|save", {{"defaultPath", "x.md"}}), c.save) << name;
  }
}

TEST(ScriptedDialogs, AScriptThatIsNoAnswerFailsTheDialog) {
  TempDir dir;
  const fs::path script = dir.path() / "answers.json";
  struct Case {
    std::string text;
    std::string reason;
  };
  const Case cases[] = {
      {"42", "not a path, a list of paths or null"},
      {R"(["/a", 1])", "not a path, a list of paths or null"},
      {R"({"path":"/a"})", "not a path, a list of paths or null"},
  };
  for (const Case& c : cases) {
    std::ofstream(script) << c.text;
    try {
      scripted_dialog_answer(script);
      ADD_FAILURE() << c.text << " was taken";
    } catch (const HostError& error) {
      EXPECT_EQ(error.what(), "scripted dialog answer " + script.native() + ": " + c.reason);
    }
  }
  std::ofstream(script) << "[\"/a\"";
  EXPECT_THROW(scripted_dialog_answer(script), HostError);
  // A folder where the file should be cannot be read.
  fs::remove(script);
  fs::create_directory(script);
  try {
    scripted_dialog_answer(script);
    ADD_FAILURE() << "a folder was read";
  } catch (const HostError& error) {
    EXPECT_EQ(error.what(), "scripted dialog answer " + script.native() + ": Is a directory");
  }
}

TEST(ScriptedDialogs, TheScriptIsNamedByTheEnvironment) {
  ::setenv("QUENLOW_DIALOG_ANSWERS", "/tmp/quenlow-answers.json", 1);
  EXPECT_EQ(dialog_script_path(), fs::path("/tmp/quenlow-answers.json"));
  ::setenv("QUENLOW_DIALOG_ANSWERS", "", 1);
  EXPECT_EQ(dialog_script_path(), fs::path());
  ::unsetenv("QUENLOW_DIALOG_ANSWERS");
  EXPECT_EQ(dialog_script_path(), fs::path());
  EXPECT_EQ(scripted_dialog_answer({}), std::vector<std::string>{});
}

TEST_F(HeadlessPluginsTest, ShellOpenHandsALinkOfTheScopeToTheOpener) {
  EXPECT_EQ(call("plugin:shell|open", {{"path", "https://example.com/login.html?x=1"}}), "ok null");
  EXPECT_EQ(call("plugin:shell|open", {{"path", "file:///etc/passwd"}}).rfind("err Scoped", 0), 0u);
  EXPECT_EQ(opened_, std::vector<std::string>{"https://example.com/login.html?x=1"});
}

TEST_F(HeadlessPluginsTest, AnOpenerThatFailsIsTheAnswer) {
  HeadlessPluginTarget failing(
      host_, [](std::string_view) { throw HostError("cannot open links: xdg-open: not found"); });
  plugins::PluginRouter router(failing, plugins::PluginSettings{});
  std::string answer;
  Call c{"plugin:shell|open", Payload::json({{"path", "https://example.com"}}),
         Origin{"main", true},
         Resolver([&answer](Reply reply) { answer = (reply.ok ? "ok " : "err ") + reply.body; })};
  router.handle(c);
  EXPECT_EQ(answer, "err cannot open links: xdg-open: not found");
}

TEST_F(HeadlessPluginsTest, EventsAPageEmitsGoOutThroughTheHost) {
  EXPECT_EQ(call("plugin:event|emit", {{"event", "page:ping"}, {"payload", {{"n", 1}}}}),
            "ok null");
  EXPECT_EQ(call("plugin:event|emit_to", {{"target", "main"}, {"event", "page:pong"}}), "ok null");
  auto events = host_.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "page:ping");
  EXPECT_EQ(events[0].payload, R"({"n":1})");
  EXPECT_EQ(events[1].window, "main");
  EXPECT_EQ(events[1].name, "page:pong");
}

std::string read_when_written(const fs::path& file) {
  std::string text;
  const bool written = poll_until([&] {
    std::ifstream in(file);
    std::stringstream read;
    read << in.rdbuf();
    text = read.str();
    return !text.empty() && text.back() == '\n';
  });
  return written ? text : "<nothing written>";
}

TEST(LinkOpener, RunsTheOpenerDetachedWithTheLinkAsItsOneArgument) {
  TempDir dir;
  const fs::path record = dir.path() / "opened.txt";
  const fs::path opener = dir.path() / "opener";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$#\" \"$1\" \"$PPID\" > '"
                        << record.native() << "'\n";
  fs::permissions(opener, fs::perms::owner_all);
  open_link_detached("https://example.com/a b?c=1&d", opener.native());
  const std::string written = read_when_written(record);
  EXPECT_EQ(written.rfind("1|https://example.com/a b?c=1&d|", 0), 0u) << written;
  // Not a child of this process: nothing of it is waited for or killed from here.
  EXPECT_NE(written, "1|https://example.com/a b?c=1&d|" + std::to_string(getpid()) + "\n");
}

TEST(LinkOpener, AnOpenerThatCannotRunFailsWithItsReason) {
  TempDir dir;
  const fs::path plain = dir.path() / "not-executable";
  std::ofstream(plain) << "x";
  struct Case {
    std::string program;
    std::string expected;
  };
  const Case cases[] = {
      {"quenlow-no-such-opener", "cannot open links: quenlow-no-such-opener: not found"},
      {plain.native(), "cannot open links: " + plain.native() + ": Permission denied"},
      {(dir.path() / "missing").native(),
       "cannot open links: " + (dir.path() / "missing").native() + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    try {
      open_link_detached("https://example.com", c.program);
      ADD_FAILURE() << c.program << " ran";
    } catch (const HostError& error) {
      EXPECT_EQ(error.what(), c.expected);
    }
  }
}

TEST(LinkOpener, TheOpenerIsXdgOpenUnlessTheEnvironmentNamesOne) {
  unsetenv("QUENLOW_LINK_OPENER");
  EXPECT_EQ(link_opener_program(), "xdg-open");
  setenv("QUENLOW_LINK_OPENER", "/tmp/recorder", 1);
  EXPECT_EQ(link_opener_program(), "/tmp/recorder");
  setenv("QUENLOW_LINK_OPENER", "", 1);
  EXPECT_EQ(link_opener_program(), "xdg-open");
  unsetenv("QUENLOW_LINK_OPENER");
}

}  // namespace
}  // namespace quenlow::host::headless
