#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/catalogue.h"
#include "core/app.h"
#include "core/command.h"
#include "host/recording_host.h"
#include "support/json/json.h"
#include "support/json/lookup.h"
#include "support/wait_limit.h"

namespace quenlow::app {
namespace {

struct NameArgs {
  std::string name;
  static constexpr auto json_record() {
    return json::record("NameArgs", json::field("name", &NameArgs::name));
  }
};

// Where the bodies below report the thread they ran on.
std::mutex body_mutex;
std::thread::id body_thread;

std::string echo_name(const NameArgs& args) {
  std::lock_guard lock(body_mutex);
  body_thread = std::this_thread::get_id();
  return args.name;
}

void fail_body() {
  throw std::runtime_error("对话不存在");
}

void fail_oddly() {
  throw 42;
}

// A gate the "wait_gate" body waits on, so two calls can be made to finish out of order.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
} gate;

std::string wait_gate(const NameArgs& args) {
  std::unique_lock lock(gate.mutex);
  gate.opened.wait(lock, [] { return gate.open; });
  return args.name;
}

// A read that is short when its name says so.
bool named_short(const json::Value* args) {
  const std::string* name =
      args != nullptr && args->is_object() ? json::find_string(*args, "name") : nullptr;
  return name != nullptr && *name == "short";
}

constexpr core::CommandSpec kTestCommands[] = {
    core::command<&echo_name>("echo_sync", core::Mode::kSync),
    core::command<&echo_name>("echo_async", core::Mode::kAsync),
    core::command<&echo_name>("echo_read", core::Mode::kRead),
    core::short_when(core::command<&echo_name>("echo_named", core::Mode::kRead), &named_short),
    core::command<&fail_body>("fails_async", core::Mode::kAsync),
    core::command<&fail_oddly>("fails_oddly", core::Mode::kSync),
    core::command<&wait_gate>("wait_gate", core::Mode::kAsync),
};

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard lock(gate.mutex);
    gate.open = false;
  }

  // Delivers a call and answers a future of its reply.
  std::future<host::Reply> call(std::string command, std::string_view args, bool trusted = true,
                                host::Delivery delivery = host::Delivery::kWindowThread) {
    auto promise = std::make_shared<std::promise<host::Reply>>();
    auto future = promise->get_future();
    host::Call call{
        std::move(command), host::Payload::json(json::parse(args)), host::Origin{"main", trusted},
        host::Resolver([promise](host::Reply reply) { promise->set_value(reply); }), delivery};
    dispatcher_.deliver(std::move(call));
    return future;
  }

  static std::string text_of(std::future<host::Reply> future) {
    host::Reply reply = future.get();
    return (reply.ok ? "ok " : "err ") + reply.body;
  }

  host::RecordingHost host_;
  runtime::TaskPool pool_;
  core::App app_{host_, pool_};
  Dispatcher dispatcher_{app_, kTestCommands};
};

TEST_F(DispatcherTest, NamesMatchByteForByte) {
  EXPECT_NE(dispatcher_.find("echo_sync"), nullptr);
  for (const char* name : {"Echo_sync", "echo_sync ", " echo_sync", "echo_syn", "echo_syncc", ""}) {
    EXPECT_EQ(dispatcher_.find(name), nullptr) << name;
  }
  EXPECT_EQ(text_of(call("Echo_sync", "{}")), "err Command Echo_sync not found");
}

TEST_F(DispatcherTest, ASynchronousCommandAnswersOnTheDeliveringThread) {
  auto answer = call("echo_sync", R"({"name":"x"})");
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(text_of(std::move(answer)), R"(ok "x")");
  std::lock_guard lock(body_mutex);
  EXPECT_EQ(body_thread, std::this_thread::get_id());
}

TEST_F(DispatcherTest, AnAsynchronousCommandRunsAsATask) {
  EXPECT_EQ(text_of(call("echo_async", R"({"name":"y"})")), R"(ok "y")");
  std::lock_guard lock(body_mutex);
  EXPECT_NE(body_thread, std::this_thread::get_id());
}

// A short read answers where the call arrived when that thread may wait for it (the headless
// reader, a bridge connection), and as a task when it arrived on a window's thread.
TEST_F(DispatcherTest, AReadRunsWhereItArrivedOnlyWhenThatThreadMayWait) {
  struct Case {
    host::Delivery delivery;
    bool on_delivering_thread;
  };
  for (const Case c :
       {Case{host::Delivery::kMayWait, true}, Case{host::Delivery::kWindowThread, false}}) {
    auto answer = call("echo_read", R"({"name":"r"})", true, c.delivery);
    if (c.on_delivering_thread) {
      ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    }
    EXPECT_EQ(text_of(std::move(answer)), R"(ok "r")");
    std::lock_guard lock(body_mutex);
    EXPECT_EQ(body_thread == std::this_thread::get_id(), c.on_delivering_thread);
  }
}

// A read whose cost depends on its call answers where it arrived only when its test finds the
// call short (and that thread may wait); otherwise as a task, with the same answer.
TEST_F(DispatcherTest, AReadOfNamedCostRunsWhereItArrivedOnlyWhenShort) {
  struct Case {
    const char* args;
    host::Delivery delivery;
    bool on_delivering_thread;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"name":"short"})", host::Delivery::kMayWait, true, R"(ok "short")"},
      {R"({"name":"long"})", host::Delivery::kMayWait, false, R"(ok "long")"},
      {R"({"name":"short"})", host::Delivery::kWindowThread, false, R"(ok "short")"},
      {R"({"name":7})", host::Delivery::kMayWait, false,
       "err invalid args `name` for command `echo_named`: invalid type: integer `7`, expected a "
       "string"},
      {"[]", host::Delivery::kMayWait, false,
       "err invalid args `name` for command `echo_named`: command echo_named missing required "
       "key name"},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard lock(body_mutex);
      body_thread = std::thread::id();
    }
    auto answer = call("echo_named", c.args, true, c.delivery);
    if (c.on_delivering_thread) {
      ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready) << c.args;
    }
    EXPECT_EQ(text_of(std::move(answer)), c.expected) << c.args;
    std::lock_guard lock(body_mutex);
    if (c.expected.starts_with("ok")) {
      EXPECT_EQ(body_thread == std::this_thread::get_id(), c.on_delivering_thread) << c.args;
    }
  }
}

TEST_F(DispatcherTest, RefusalsAndFailuresBecomeTheAnswer) {
  struct Case {
    const char* command;
    const char* args;
    std::string expected;
  };
  const Case cases[] = {
      {"echo_async", "{}",
       "err invalid args `name` for command `echo_async`: command echo_async missing required "
       "key name"},
      {"echo_sync", R"({"name":3})",
       "err invalid args `name` for command `echo_sync`: invalid type: integer `3`, expected a "
       "string"},
      {"fails_async", "null", "err 对话不存在"},
      {"fails_oddly", "null", "err command fails_oddly failed"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(call(c.command, c.args)), c.expected) << c.command;
}

TEST_F(DispatcherTest, CallsFromOutsideTheOwnPageAreRefused) {
  EXPECT_EQ(text_of(call("echo_sync", R"({"name":"x"})", false)),
            "err command echo_sync is not allowed from this page");
  EXPECT_EQ(text_of(call("nothing_here", "{}", false)), "err Command nothing_here not found");
}

TEST_F(DispatcherTest, TwoCallsOfOneCommandMayAnswerInEitherOrder) {
  auto first = call("wait_gate", R"({"name":"first"})");
  auto second = call("echo_async", R"({"name":"second"})");
  EXPECT_EQ(text_of(std::move(second)), R"(ok "second")");
  EXPECT_EQ(first.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  {
    std::lock_guard lock(gate.mutex);
    gate.open = true;
  }
  gate.opened.notify_all();
  EXPECT_EQ(text_of(std::move(first)), R"(ok "first")");
}

TEST_F(DispatcherTest, ShutdownWaitsForEveryCallToBeAnswered) {
  auto pending = call("wait_gate", R"({"name":"late"})");
  std::thread opener([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
      std::lock_guard lock(gate.mutex);
      gate.open = true;
    }
    gate.opened.notify_all();
  });
  EXPECT_TRUE(app_.shutdown(kWaitLimit));
  EXPECT_EQ(pending.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_TRUE(app_.shutdown_token().is_cancelled());
  opener.join();
}

TEST_F(DispatcherTest, TheInvokeHandlerLeavesAnUnknownCallUntouched) {
  bool answered = false;
  host::Call unknown{"unknown_cmd", host::Payload(), host::Origin{"main", true},
                     host::Resolver([&](host::Reply) { answered = true; })};
  EXPECT_FALSE(dispatcher_.invoke_handler(unknown));
  EXPECT_TRUE(unknown.resolver.pending());
  EXPECT_FALSE(answered);
  unknown.resolver.reject("done");
}

TEST(Catalogue, NamesOutsideTheLengthRangeAreNeverCommands) {
  host::RecordingHost host;
  runtime::TaskPool pool;
  core::App app(host, pool);
  Dispatcher dispatcher(app, catalogue());
  EXPECT_NE(dispatcher.find("list_chats"), nullptr);
  EXPECT_NE(dispatcher.find("execute_command_streaming"), nullptr);
  EXPECT_EQ(dispatcher.find("abcdefg"), nullptr);
  EXPECT_EQ(dispatcher.find(std::string(26, 'a')), nullptr);
  EXPECT_EQ(dispatcher.find("execute_command_streaming_"), nullptr);
}

}  // namespace
}  // namespace quenlow::app
