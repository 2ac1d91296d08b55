/*
 * Checks two launch jobs, indexing the bound workspace and seeding the builtin skills. The tests
 * call the task functions directly and look at the results right after they return. The fixture
 * swaps the indexing service for a recorder that notes the workspace and reports an error, which
 * shows whether indexing was reached and what becomes of its failure; one test uses the built-in
 * services against a fake server instead. Whether indexing happens depends on the workspace
 * setting in the database and on the shared session, so tests change these between calls.
 */
#include "app/startup_tasks.h"

#include <gtest/gtest.h>

#include <mutex>

#include "core/app.h"
#include "core/temp_dir.h"
#include "db/init/init_db.h"
#include "db/queries.h"
#include "db/test_support.h"
#include "fakes/account_server.h"
#include "host/recording_host.h"
#include "services/account/account_session.h"
#include "services/indexer/indexer_state.h"
#include "support/log/logger.h"
#include "support/log/stream_capture.h"
#include "support/wait_limit.h"

namespace quenlow::app {
namespace {

class StartupTasksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log::init({log::Output::kStderr, std::string("")});
    services_ = builtin_startup_services();
    // The lambda captures the fixture, so it must not be called after the fixture is gone.
    services_.index_workspace = [this](core::App&, const db::Pool&,
                                       const std::shared_ptr<services::account::AccountSession>&,
                                       const std::string& workspace,
                                       const std::shared_ptr<services::indexer::IndexerState>&) {
      std::lock_guard lock(mutex_);
      indexed_.push_back(workspace);
      return std::optional<std::string>("index failed");
    };
  }

  // Setting and session are looked at anew on each call, so one test can run the task several
  // times under different conditions.
  void run_indexer_task(const db::Pool& pool) {
    start_indexer_on_launch(app_, pool, session_, indexer_, services_,
                            std::chrono::milliseconds(1));
  }

  std::vector<std::string> indexed() {
    // The copy is made under the lock, so callers can compare it without holding the mutex.
    std::lock_guard lock(mutex_);
    return indexed_;
  }

  TempDir dir_;
  host::RecordingHost host_;
  runtime::TaskPool pool_;
  core::App app_{host_, pool_};
  std::shared_ptr<services::account::AccountSession> session_ =
      std::make_shared<services::account::AccountSession>();
  std::shared_ptr<services::indexer::IndexerState> indexer_ =
      std::make_shared<services::indexer::IndexerState>();
  StartupServices services_;
  std::mutex mutex_;
  std::vector<std::string> indexed_;
};

TEST_F(StartupTasksTest, TheLaunchIndexerNeedsABoundWorkspaceAndASession) {
  db::Pool pool = db::init::init_db(dir_.path() / "data");
  log::StreamCapture capture(stderr);
  run_indexer_task(pool);  // no workspace_dir
  // Space, tab and U+3000, the ideographic space: the blank check has to know Unicode white space
  // and not just ASCII. A session is set next, so the blank path alone stops this run.
  db::queries::set_setting(pool, "workspace_dir", " \t\u3000");
  session_->set({"http://127.0.0.1:1", "t", "r", "u"});
  run_indexer_task(pool);  // blank
  db::queries::set_setting(pool, "workspace_dir", " /work space ");
  session_->clear();
  run_indexer_task(pool);  // signed out
  EXPECT_TRUE(indexed().empty());
  session_->set({"http://127.0.0.1:1", "t", "r", "u"});
  run_indexer_task(pool);
  // The path is passed on exactly as stored, outer spaces included; trimming plays a part only in
  // deciding whether it is blank.
  EXPECT_EQ(indexed(), (std::vector<std::string>{" /work space "}));
  EXPECT_TRUE(capture.finish().empty());  // the index failure is not logged
}

TEST_F(StartupTasksTest, AFailedSettingsReadIsDropped) {
  // Pool::open does not create the tables that init_db would, so reading the workspace setting
  // fails. That error ends the task without indexing and without a log line.
  db::Pool pool = db::Pool::open(dir_.path() / "empty.db");  // no tables at all
  session_->set({"", "", "", ""});
  log::StreamCapture capture(stderr);
  run_indexer_task(pool);
  EXPECT_TRUE(indexed().empty());
  EXPECT_TRUE(capture.finish().empty());
}

TEST_F(StartupTasksTest, TheLaunchIndexerEndsEarlyWhenTheProcessEnds) {
  db::Pool pool = db::init::init_db(dir_.path() / "data");
  db::queries::set_setting(pool, "workspace_dir", "/w");
  session_->set({"", "", "", ""});
  // Workspace and session are both in place, so the shutdown is what keeps the indexer from
  // running. The one-hour delay below must be cut short instead of slept through.
  ASSERT_TRUE(app_.shutdown(kWaitLimit));
  auto started = std::chrono::steady_clock::now();
  start_indexer_on_launch(app_, pool, session_, indexer_, services_, std::chrono::hours(1));
  EXPECT_LT(std::chrono::steady_clock::now() - started, kWaitLimit);  // not after the hour
  EXPECT_TRUE(indexed().empty());
}

TEST_F(StartupTasksTest, TheBuiltInIndexerEmbedsTheBoundWorkspaceWithTheSession) {
  fakes::FakeServer server;
  fakes::account::add_embeddings(server, fakes::account::embeddings_answer(4));
  db::Pool pool = db::init::init_db(dir_.path() / "data");
  const std::filesystem::path workspace = dir_.path() / "ws";
  db::testing::write_text(workspace / "notes.md", "indexed at start");
  db::queries::set_setting(pool, "workspace_dir", workspace.string());
  session_->set({server.base_url(), "t", "r", "u"});
  // Passes the built-in services in place of services_, whose recorder would only note the
  // workspace.
  start_indexer_on_launch(app_, pool, session_, indexer_, builtin_startup_services(),
                          std::chrono::milliseconds(1));
  // One small file leads to a single request, which carries the token t, the second value given to
  // the session.
  ASSERT_EQ(server.requests().size(), 1U);
  EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer t");
  // A separate connection sees only committed data, so the row must really be stored. rows_of
  // joins the columns with a bar, giving path|content.
  auto connection = db::testing::open_connection(pool.file());
  EXPECT_EQ(db::testing::rows_of(*connection, "SELECT file_path, content FROM semantic_index"),
            std::vector<std::string>{(workspace / "notes.md").string() + "|indexed at start"});
  const auto events = host_.events();
  ASSERT_FALSE(events.empty());
  // Only the last event is pinned, so the number of earlier progress events may change. It reports
  // 1 of 1 as done, and the run flag is free again afterwards.
  EXPECT_EQ(events.back().name, "index:progress");
  EXPECT_EQ(events.back().payload, R"({"indexed":1,"total":1,"done":true,"error":null})");
  EXPECT_FALSE(indexer_->running());
}

TEST_F(StartupTasksTest, ASkillSeedingErrorIsOneWarnLine) {
  // Capturing covers the successful run too, so a line logged by that run would raise the count to
  // two.
  log::StreamCapture capture(stderr);
  services_.seed_builtin_skills = [](core::App&) { return std::optional<std::string>(); };
  seed_builtin_skills_task(app_, services_);  // success: nothing logged
  services_.seed_builtin_skills = [](core::App&) {
    return std::optional<std::string>("复制技能失败: docx");
  };
  seed_builtin_skills_task(app_, services_);
  auto lines = capture.finish();
  ASSERT_EQ(lines.size(), 1u);
  // The text is searched for within the line, which leaves open what precedes the level. The error
  // text must come through unchanged.
  EXPECT_NE(lines[0].find(" WARN quenlow: seed builtin skills failed: 复制技能失败: docx"),
            std::string::npos)
      << lines[0];
}

}  // namespace
}  // namespace quenlow::app
