// The reflection check after a run against a temp database and data folder: the count rule,
// the state file, the agents that reflect, and broken or repeated states.
#include "services/agent/run/reflection_trigger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/init/init_db.h"
#include "db/pool.h"
#include "db/queries.h"
#include "db/test_support.h"
#include "services/agent_files/paths.h"
#include "services/agent_files/workspace_key.h"

namespace quenlow::services::agent {
namespace {

namespace fs = std::filesystem;
using db::testing::read_text;
using db::testing::TempDir;
using db::testing::write_text;

class ReflectionTriggerTest : public ::testing::Test {
 protected:
  ReflectionTriggerTest() : pool_(db::init::init_db(data_)) {}

  std::string chat(const std::optional<std::string>& agent_id, int user_messages) {
    const std::string id = "chat" + std::to_string(++chats_);
    pool_.acquire()
        ->prepare("INSERT INTO chats (id, title, agent_id) VALUES ($1, 't', $2)")
        .bind("$1", id)
        .bind("$2", agent_id.value_or(""))
        .run();
    add_user_messages(id, user_messages);
    return id;
  }
  void add_user_messages(const std::string& chat_id, int count) {
    for (int i = 0; i < count; ++i) {
      for (const char* role : {"user", "assistant"}) {
        db::queries::insert_message_at_end(
            pool_, {.message_id = chat_id + "-" + std::to_string(++messages_),
                    .chat_id = chat_id,
                    .role = role});
      }
    }
  }
  // Runs the check; answers the calls of the hook it made.
  std::vector<std::string> check(const std::string& chat_id) {
    std::vector<std::string> calls;
    maybe_trigger_reflection(
        pool_, data_, workspace_, chat_id,
        [&calls](const std::string& agent, const std::string& workspace, const std::string& chat) {
          calls.push_back(agent + " " + workspace + " " + chat);
          return true;
        });
    return calls;
  }
  fs::path state_path(const std::string& agent_id) const {
    return agent_files::agent_memory_path(data_, agent_id, agent_files::workspace_key(workspace_)) /
           "reflection_state.json";
  }
  void set_agent(const std::string& id, bool memory, bool auto_reflect) {
    pool_.acquire()
        ->prepare(
            "INSERT INTO agents (id, name, memory_enabled, auto_reflect) VALUES ($1, $1, $2, $3)")
        .bind("$1", id)
        .bind("$2", memory)
        .bind("$3", auto_reflect)
        .run();
  }

  TempDir temp_;
  fs::path data_ = temp_.path() / "data";
  std::string workspace_ = (temp_.path() / "ws").string();
  db::Pool pool_;
  int chats_ = 0;
  int messages_ = 0;
};

TEST_F(ReflectionTriggerTest, EveryFourthUserMessageStartsOneReflection) {
  const std::string id = chat(std::nullopt, 3);
  EXPECT_TRUE(check(id).empty());
  EXPECT_FALSE(fs::exists(state_path("builtin-xiaoq")));

  add_user_messages(id, 1);
  EXPECT_EQ(check(id), (std::vector<std::string>{"builtin-xiaoq " + workspace_ + " " + id}));
  EXPECT_EQ(read_text(state_path("builtin-xiaoq")),
            R"({"last_chat_id":")" + id + R"(","last_count":4})");
  struct stat info {};
  ASSERT_EQ(stat(state_path("builtin-xiaoq").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);

  EXPECT_TRUE(check(id).empty());  // the same count again
  add_user_messages(id, 4);
  EXPECT_EQ(check(id).size(), 1U);
  EXPECT_EQ(read_text(state_path("builtin-xiaoq")),
            R"({"last_chat_id":")" + id + R"(","last_count":8})");
}

TEST_F(ReflectionTriggerTest, OnlyAgentsWithMemoryAndAutomaticReflectionReflect) {
  set_agent("quiet", true, false);
  set_agent("forgetful", false, true);
  set_agent("keen", true, true);
  const std::pair<std::optional<std::string>, std::vector<std::string>> cases[] = {
      {"quiet", {}},      {"forgetful", {}},       {"unknown", {}},
      {"keen", {"keen"}}, {"", {"builtin-xiaoq"}},
  };
  for (const auto& [agent, expected] : cases) {
    const std::string id = chat(agent, 4);
    std::vector<std::string> agents;
    for (const std::string& call : check(id)) agents.push_back(call.substr(0, call.find(' ')));
    EXPECT_EQ(agents, expected) << agent.value_or("none");
  }
  EXPECT_FALSE(fs::exists(data_ / "agents" / "quiet" / "memory"));
  EXPECT_TRUE(check("no-such-chat").empty());
}

TEST_F(ReflectionTriggerTest, ABrokenStateCountsAsNoneAndAnotherChatReplacesTheRecord) {
  const std::string first = chat(std::nullopt, 4);
  write_text(state_path("builtin-xiaoq"), R"({"last_chat_id":)");
  EXPECT_EQ(check(first).size(), 1U);
  EXPECT_EQ(read_text(state_path("builtin-xiaoq")),
            R"({"last_chat_id":")" + first + R"(","last_count":4})");

  const std::string second = chat(std::nullopt, 4);
  EXPECT_EQ(check(second).size(), 1U);
  EXPECT_EQ(read_text(state_path("builtin-xiaoq")),
            R"({"last_chat_id":")" + second + R"(","last_count":4})");
  EXPECT_EQ(check(first).size(), 1U);  // its record was replaced
}

TEST_F(ReflectionTriggerTest, AFailedStartIsNotTriedAgainAtTheSameCount) {
  const std::string id = chat(std::nullopt, 4);
  int starts = 0;
  const StartReflection failing = [&starts](const std::string&, const std::string&,
                                            const std::string&) {
    ++starts;
    return false;
  };
  maybe_trigger_reflection(pool_, data_, workspace_, id, failing);
  maybe_trigger_reflection(pool_, data_, workspace_, id, failing);
  EXPECT_EQ(starts, 1);
}

}  // namespace
}  // namespace quenlow::services::agent
