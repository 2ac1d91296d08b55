/*
 * Drives the session commands by name through invoke and compares the answer text: "ok " followed
 * by JSON on success, "err " followed by a message on failure. Starting rows go in as raw SQL, so
 * a test can fix the ids, statuses and timestamps it later compares, with the chats row inserted
 * before the sessions that name it. Reading the table back with sqlite checks what was stored
 * separately from what the command answered.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "chat_fixture.h"

namespace quenlow::commands {
namespace {

using Json = nlohmann::ordered_json;
using SessionCommands = ChatFixture;

TEST_F(SessionCommands, AForkCopiesTheSessionUnderANewIdAsActive) {
  exec("INSERT INTO chats (id) VALUES ('c')");
  exec(
      "INSERT INTO sessions (id, chat_id, workspace_dir, permission_mode, model, status, "
      "created_at, updated_at) VALUES ('s1', 'c', NULL, 'plan', NULL, 'closed', "
      "'2001-01-01 00:00:00', '2001-01-01 00:00:00')");
  db::testing::LogCapture log({"quenlow::services::session"});
  const std::string answer = invoke("fork_session", R"({"sessionId":"s1"})");
  // rfind from position 0 can only match at the start, so this is a prefix test. It must stop the
  // test on failure, because the substr(3) below would hand the parser an error message instead of
  // JSON.
  ASSERT_EQ(answer.rfind("ok ", 0), 0U) << answer;
  const Json fork = Json::parse(answer.substr(3));
  const std::string id = fork["id"];
  EXPECT_EQ(id.size(), 36U);
  EXPECT_EQ(fork["chat_id"], "c");
  EXPECT_TRUE(fork["workspace_dir"].is_null());
  EXPECT_EQ(fork["permission_mode"], "plan");
  EXPECT_TRUE(fork["model"].is_null());
  EXPECT_EQ(fork["status"], "active");
  // The source row is dated 2001, so a timestamp copied along with the other columns would fail
  // here.
  EXPECT_NE(fork["created_at"], "2001-01-01 00:00:00");
  // ordered_json keeps the members in the order of the text; plain nlohmann::json would sort them
  // and hide a changed column order.
  std::vector<std::string> keys;
  for (const auto& [key, value] : fork.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "chat_id", "workspace_dir", "permission_mode",
                                            "model", "status", "created_at", "updated_at"}));
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"quenlow::services::session: Forked session s1 -> " + id});
  EXPECT_EQ(sqlite("SELECT status FROM sessions WHERE id = 's1';"), "closed\n");
}

TEST_F(SessionCommands, ForkingAnUnknownSessionInsertsNothing) {
  EXPECT_EQ(invoke("fork_session", R"({"sessionId":"none"})"),
            "err no rows returned by a query that expected to return at least one row");
  EXPECT_EQ(invoke("resume_session", R"({"sessionId":"none"})"),
            "err no rows returned by a query that expected to return at least one row");
  EXPECT_EQ(sqlite("SELECT COUNT(*) FROM sessions;"), "0\n");
}

TEST_F(SessionCommands, ResumeAnswersTheRowAsStoredAndListsFilterByExactFolder) {
  exec("INSERT INTO chats (id) VALUES ('c')");
  exec(
      "INSERT INTO sessions (id, chat_id, workspace_dir, model, status, updated_at) VALUES "
      "('a', 'c', '/w', 'm', 'paused', '2003-01-01 00:00:00'), "
      "('b', 'c', '', NULL, 'active', '2002-01-01 00:00:00'), "
      "('d', 'c', NULL, NULL, 'active', '2004-01-01 00:00:00'), "
      "('e', 'c', '/w/', NULL, 'active', '2001-01-01 00:00:00')");
  const std::string resumed = invoke("resume_session", R"({"sessionId":"a"})");
  EXPECT_NE(
      resumed.find(
          R"("id":"a","chat_id":"c","workspace_dir":"/w","permission_mode":"default","model":"m","status":"paused")"),
      std::string::npos)
      << resumed;
  const auto ids = [&](const std::string& args) {
    std::vector<std::string> out;
    for (const auto& session : Json::parse(invoke("list_sessions", args).substr(3))) {
      out.push_back(session["id"]);
    }
    return out;
  };
  // Newest updated_at first: d (2004), a (2003), b (2002), e (2001), which differs from the
  // insertion order a, b, d, e.
  EXPECT_EQ(ids("{}"), (std::vector<std::string>{"d", "a", "b", "e"}));
  EXPECT_EQ(ids(R"({"workspaceDir":null})"), (std::vector<std::string>{"d", "a", "b", "e"}));
  // An empty string is a real filter, unlike null: it matches b but not d, whose folder is NULL.
  EXPECT_EQ(ids(R"({"workspaceDir":""})"), std::vector<std::string>{"b"});
  EXPECT_EQ(ids(R"({"workspaceDir":"/w"})"), std::vector<std::string>{"a"});
  EXPECT_EQ(ids(R"({"workspaceDir":"/W"})"), std::vector<std::string>{});
}

}  // namespace
}  // namespace quenlow::commands
