// Runs with the environment of the application handle reach its windows, its debug log and its
// data folder.
#include "services/agent/app_environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/app.h"
#include "db/init/init_db.h"
#include "db/queries.h"
#include "db/test_support.h"
#include "fakes/account_server.h"

namespace quenlow::services::agent {
namespace {

namespace account = fakes::account;

// A host without windows that records the events sent to them.
class RecordingHost : public core::Host {
 public:
  // Events may come from a thread other than the test's, so the list is guarded by mutex_.
  void emit(std::string_view event, std::string_view payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back(std::string(event) + " " + std::string(payload));
  }
  void emit_to(std::string_view, std::string_view, std::string_view) override {}
  bool has_window(std::string_view) override { return false; }
  void create_window(const core::WindowSpec&) override {}
  void show_window(std::string_view) override {}
  void open_with_system(std::string_view) override {}
  std::vector<std::string> open_dialog(const core::OpenDialogOptions&) override { return {}; }
  std::optional<std::string> save_dialog(const core::SaveDialogOptions&) override { return {}; }

  // Returns a copy made under the lock, so the caller can walk it while more events arrive.
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  // Mutable so that the const events() can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

TEST(AppEnvironment, RunsSendEventsToTheWindowsAndTraceIntoDebugLog) {
  db::testing::TempDir dir;
  // The variable names the same folder as set_data_dir below, so files land in the temporary
  // folder whichever of the two the code consults.
  ASSERT_EQ(setenv("QUENLOW_DATA_DIR", dir.path().c_str(), 1), 0);
  const db::Pool pool = db::init::init_db(dir.path());
  const std::string chat_id =
      db::queries::create_chat(pool, std::nullopt, std::nullopt, std::nullopt).id;
  fakes::FakeServer server;
  account::add_inference(server, account::text_answer({"hello"}));

  // The app is built on the host and the task pool, so both are declared first and destroyed after
  // it.
  RecordingHost host;
  runtime::TaskPool tasks;
  core::App app(host, tasks);
  app.set_data_dir(dir.path());
  auto session = std::make_shared<services::account::AccountSession>();
  session->set({server.base_url(), "access", "refresh", "alice"});
  // The run below gets only the app, the pool and its options, so it has to find the session and
  // the running loops in the app's states.
  app.states().manage(session);
  auto loops = std::make_shared<RunningLoops>();
  app.states().manage(loops);

  const AgentRunResult result = run_agent_loop(app, pool, {chat_id, "hi", std::nullopt, {}, {}});
  ASSERT_TRUE(result.ok) << result.text;
  EXPECT_EQ(result.text, "hello");
  const std::vector<std::string> events = host.events();
  // The count covers the whole run; the first event is compared by its name alone and the second
  // in full.
  ASSERT_EQ(events.size(), 3U) << testing::PrintToString(events);
  EXPECT_EQ(events[0].rfind("agent:context_usage ", 0), 0U) << events[0];
  EXPECT_EQ(events[1], R"(agent:stream_chunk {"chat_id":")" + chat_id +
                           R"(","content":"hello","reasoning":null,"done":false,"usage":null})");
  const std::string log = db::testing::read_text(dir.path() / "debug.log");
  EXPECT_NE(log.find("] run_agent_loop ENTER chat=" + chat_id), std::string::npos);
  // "access" is the session's token: the trace must not contain it.
  EXPECT_EQ(log.find("access"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "req_dump_iter1.json"));
  // The run must take its entry out of the running loops when it ends.
  EXPECT_EQ(loops->size(), 0U);
  // The environment belongs to the whole process, so the variable is removed for the tests that
  // follow.
  unsetenv("QUENLOW_DATA_DIR");
}

}  // namespace
}  // namespace quenlow::services::agent
