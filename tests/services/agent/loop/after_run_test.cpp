// What follows a run, through run_agent_loop against the loopback account-server fake: the
// chat's copy in the bound workspace and the reflection check every fourth user message.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "db/queries.h"
#include "db/test_support.h"
#include "records/mirror.h"
#include "services/agent/loop_fixture.h"
#include "services/agent_files/paths.h"
#include "services/agent_files/workspace_key.h"

namespace quenlow::services::agent::testing {
namespace {

namespace fake = fakes::account;
namespace fs = std::filesystem;

class AfterRunTest : public LoopTest {
 protected:
  AfterRunTest() {
    track_background_tasks();
    fake::add_title(server_, fake::status_answer(500));
    fake::add_inference(server_, fake::text_answer({"answered"}));
  }
};

TEST_F(AfterRunTest, ARunCopiesTheChatIntoTheBoundWorkspace) {
  const fs::path bound = dir_.path() / "bound";
  fs::create_directories(bound);
  db::queries::set_setting(pool_, "workspace_dir", bound.string());
  ASSERT_TRUE(run("hello").ok);
  ASSERT_TRUE(wait_for_background_tasks());

  const fs::path copy = bound / ".quenlow" / "conversations" / (chat_id_ + ".json");
  const records::ChatMirror mirror = records::ChatMirror::deserialize(db::testing::read_text(copy));
  EXPECT_EQ(mirror.id, chat_id_);
  EXPECT_EQ(mirror.title, "hello");
  ASSERT_EQ(mirror.messages.size(), 2U);
  EXPECT_EQ(mirror.messages[0].role, "user");
  EXPECT_EQ(mirror.messages[0].parts, db::queries::get_messages(pool_, chat_id_)[0].parts);
  EXPECT_EQ(mirror.messages[1].role, "assistant");

  ASSERT_TRUE(run("again").ok);
  ASSERT_TRUE(wait_for_background_tasks());
  EXPECT_EQ(records::ChatMirror::deserialize(db::testing::read_text(copy)).messages.size(), 4U);
}

TEST_F(AfterRunTest, TheFourthUserMessageStartsOneReflection) {
  std::mutex mutex;
  std::vector<std::string> started;
  env_.reflect = [&](const std::string& agent, const std::string& workspace,
                     const std::string& chat) {
    std::lock_guard lock(mutex);
    started.push_back(agent + " " + workspace + " " + chat);
    return true;
  };
  const fs::path state =
      agent_files::agent_memory_path(dir_.path(), "builtin-xiaoq",
                                     agent_files::workspace_key(dir_.path().native())) /
      "reflection_state.json";
  for (int message = 1; message <= 5; ++message) {
    ASSERT_TRUE(run("message " + std::to_string(message)).ok);
    ASSERT_TRUE(wait_for_background_tasks());
    std::lock_guard lock(mutex);
    EXPECT_EQ(started.size(), message < 4 ? 0U : 1U) << message;
    EXPECT_EQ(fs::exists(state), message >= 4) << message;
  }
  EXPECT_EQ(started[0], "builtin-xiaoq " + dir_.path().string() + " " + chat_id_);
  EXPECT_EQ(db::testing::read_text(state),
            R"({"last_chat_id":")" + chat_id_ + R"(","last_count":4})");
}

}  // namespace
}  // namespace quenlow::services::agent::testing
