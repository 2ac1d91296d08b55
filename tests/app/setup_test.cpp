/*
 * Runs the program's start-up against a temporary data folder and a recording host, then checks
 * what it leaves behind: registered state objects, the database file, the deep link listener and a
 * cleaned agent folder. Tests replace single start-up services with lambdas, before calling setup,
 * where they need to watch or silence a task. Such tasks may still be active when setup returns,
 * so the App is shut down before their effects are counted and before the fixture's members go
 * away. The last two tests cover failures that end start-up with a StartupError.
 */
#include "app/setup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "app/deep_link.h"
#include "commands/artifact_viewer_state.h"
#include "commands/md_editor_state.h"
#include "core/app.h"
#include "core/scoped_env.h"
#include "core/temp_dir.h"
#include "db/pool.h"
#include "host/recording_host.h"
#include "services/account/account_session.h"
#include "services/agent/run/running_loops.h"
#include "services/indexer/indexer_state.h"
#include "services/knowledge/knowledge_state.h"
#include "services/mcp/mcp_manager.h"
#include "services/permission/permission_responders.h"
#include "services/scheduler/scheduler_state.h"
#include "support/log/logger.h"
#include "support/log/stream_capture.h"
#include "support/wait_limit.h"

namespace quenlow::app {
namespace {

class SetupTest : public ::testing::Test {
 protected:
  // The path comes from dir_, so dir_ must stay declared before data_env_: members are initialised
  // in declaration order. The data folder itself is not created here, which lets a test check
  // whether setup made it.
  SetupTest() : data_env_("QUENLOW_DATA_DIR", (dir_.path() / "data").native()) {
    log::init({log::Output::kStderr, std::string("")});
    // Left on, scheme registration would write outside the temporary folder, to the place
    // XDG_DATA_HOME selects.
    options_.register_schemes = false;
    options_.indexer_delay = std::chrono::milliseconds(1);
    options_.services = builtin_startup_services();
  }
  // The start-up tasks use the App: they end before it does.
  ~SetupTest() override {
    // The destructor body runs before any member is destroyed, so tasks can still use the host and
    // the data folder while they end. A test may already have shut the App down, so a repeated
    // call has to be harmless.
    app_.shutdown(kWaitLimit);
    pool_.shutdown();
  }

  TempDir dir_;
  ScopedEnv data_env_;
  host::RecordingHost host_;
  runtime::TaskPool pool_;
  core::App app_{host_, pool_};
  SetupOptions options_;
};

TEST_F(SetupTest, RegistersTheTenStateObjectsAndStartsTheTasks) {
  // The counters are atomic because the services may run on other threads than the test; the
  // shared pointer below is guarded by the mutex for the same reason.
  std::atomic<int> restored = 0;
  std::atomic<int> seeded = 0;
  std::shared_ptr<services::scheduler::SchedulerState> scheduler_seen;
  std::mutex mutex;
  options_.services.restore_mcp_servers = [&](core::App& app) {
    // The pool and the MCP manager exist when the restore starts.
    EXPECT_TRUE(app.state<db::Pool>());
    EXPECT_TRUE(app.state<services::mcp::McpManager>());
    ++restored;
  };
  options_.services.scheduler_loop =
      [&](core::App&, const db::Pool&,
          const std::shared_ptr<services::scheduler::SchedulerState>& scheduler) {
        std::lock_guard lock(mutex);
        scheduler_seen = scheduler;
      };
  options_.services.seed_builtin_skills = [&](core::App&) {
    ++seeded;
    // An empty optional means success; a text would be an error message.
    return std::optional<std::string>();
  };
  setup(app_, options_);
  EXPECT_EQ(app_.data_dir(), dir_.path() / "data");
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "data" / "quenlow.db"));
  EXPECT_TRUE(app_.state<db::Pool>());
  EXPECT_TRUE(app_.state<services::mcp::McpManager>());
  ASSERT_TRUE(app_.state<services::account::AccountSession>());
  EXPECT_FALSE(app_.state<services::account::AccountSession>()->signed_in());
  EXPECT_TRUE(app_.state<services::agent::RunningLoops>());
  EXPECT_TRUE(app_.state<services::permission::PermissionResponders>());
  ASSERT_TRUE(app_.state<services::indexer::IndexerState>());
  EXPECT_FALSE(app_.state<services::indexer::IndexerState>()->running());
  EXPECT_TRUE(app_.state<services::knowledge::KnowledgeState>());
  ASSERT_TRUE(app_.state<commands::file_ops::ArtifactViewerState>());
  EXPECT_FALSE(app_.state<commands::file_ops::ArtifactViewerState>()->get());
  ASSERT_TRUE(app_.state<commands::md_editor::MdEditorState>());
  EXPECT_FALSE(app_.state<commands::md_editor::MdEditorState>()->get());
  EXPECT_TRUE(app_.state<services::scheduler::SchedulerState>());
  // Shutdown waits for the start-up tasks, so the counts below are final and the lambdas are done
  // with this function's locals. If the wait runs out, the assertion ends the test, because the
  // counts would mean nothing.
  ASSERT_TRUE(app_.shutdown(kWaitLimit));
  EXPECT_EQ(restored, 1);
  EXPECT_EQ(seeded, 1);
  std::lock_guard lock(mutex);
  // Compares pointers: the loop must have been given the very object the App holds, since a second
  // scheduler state would track its running tasks separately.
  EXPECT_EQ(scheduler_seen, app_.state<services::scheduler::SchedulerState>());
}

TEST_F(SetupTest, TheDeepLinkListenerIsRegistered) {
  // Start-up tasks that log on their own would race into the capture.
  options_.services.restore_mcp_servers = [](core::App&) {};
  options_.services.seed_builtin_skills = [](core::App&) { return std::optional<std::string>(); };
  setup(app_, options_);
  // Capturing starts after setup, so lines that setup itself logged earlier are left out.
  log::StreamCapture capture(stderr);
  app_.emit(kDeepLinkEvent, R"(["quenlow://auth?token=x"])");
  // Other start-up work may log meanwhile; the link is logged once, without its query.
  std::vector<std::string> links;
  for (const auto& line : capture.finish()) {
    if (line.find("deep link") != std::string::npos) links.push_back(line);
  }
  ASSERT_EQ(links.size(), 1u);
  EXPECT_NE(links[0].find("deep link received: [\"quenlow://auth\"]"), std::string::npos);
}

TEST_F(SetupTest, TemporaryFilesAKilledProgramLeftAreRemoved) {
  options_.services.restore_mcp_servers = [](core::App&) {};
  options_.services.seed_builtin_skills = [](core::App&) { return std::optional<std::string>(); };
  const std::filesystem::path awareness =
      dir_.path() / "data" / "agents" / "builtin-xiaoq" / "awareness";
  std::filesystem::create_directories(awareness);
  // What an awareness import killed while writing soul.md leaves beside it.
  std::ofstream(awareness / ".soul.md.quenlow-0a1b2c3d") << "half an import";
  setup(app_, options_);
  EXPECT_FALSE(std::filesystem::exists(awareness / ".soul.md.quenlow-0a1b2c3d"));
  // The test never wrote soul.md, so its presence shows that setup filled in the agent's own file
  // in the folder it cleaned.
  EXPECT_TRUE(std::filesystem::exists(awareness / "soul.md"));
}

TEST_F(SetupTest, AFileThatIsNotADatabaseEndsStartUp) {
  std::filesystem::create_directories(dir_.path() / "data");
  // The file has content, so it cannot be taken for a new, empty database.
  std::ofstream(dir_.path() / "data" / "quenlow.db") << std::string(4096, 'j');
  try {
    setup(app_, options_);
    FAIL() << "set-up went on";
  } catch (const StartupError& error) {
    // rfind with position 0 can match only at the very start, which makes this a prefix check; the
    // detail after the prefix is left open.
    EXPECT_EQ(std::string(error.what()).rfind("failed to initialize database: ", 0), 0u)
        << error.what();
  }
  EXPECT_FALSE(app_.state<db::Pool>());
}

TEST_F(SetupTest, ASchemeRegistrationFailureEndsStartUp) {
  std::ofstream(dir_.path() / "not-a-folder") << "x";
  // With a regular file as the data home, the folder for the handler entry cannot be created.
  ScopedEnv xdg("XDG_DATA_HOME", (dir_.path() / "not-a-folder").native());
  options_.register_schemes = true;
  try {
    setup(app_, options_);
    FAIL() << "set-up went on";
  } catch (const StartupError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("failed to register deep link schemes: ", 0), 0u)
        << error.what();
  }
  // The data folder was not even created, so registration must come before the data set-up.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "data"));
}

}  // namespace
}  // namespace quenlow::app
