// The reflection commands through the dispatcher, against the loopback account-server fake.
#include "commands/reflection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "command_fixture.h"
#include "db/queries.h"
#include "db/test_support.h"
#include "fakes/account_server.h"
#include "services/reflection/reflection_log.h"
#include "services/reflection/reflection_tasks.h"
#include "support/wait_limit.h"

namespace quenlow::commands {
namespace {

namespace fs = std::filesystem;
namespace fake = fakes::account;
using db::testing::read_text;
using db::testing::write_text;

// The session is pointed at the loopback server, so model requests from a run go to `server_`. It
// is a member and therefore exists before the constructor body asks for its address.
class ReflectionCommands : public CommandFixture {
 protected:
  ReflectionCommands() {
    session_->set({server_.base_url(), "tok", "refresh", "bo"});
    fs::create_directories(workspace_);
  }

  static std::string args(std::string agent, std::string workspace) {
    return json::write(AgentWorkspaceArgs{std::move(agent), std::move(workspace)});
  }

  // Waits until `count` runs have ended (done or error).
  bool wait_for_runs(std::size_t count) const {
    // The count covers all events since the test began, so a second run is awaited with 2, not 1.
    // The result is false if the runs do not end in time, which is why callers assert it.
    return poll_until([&] {
      std::size_t ended = 0;
      for (const auto& event : host_.events()) {
        if (event.name == "reflection:progress" &&
            event.payload.find("running") == std::string::npos) {
          ++ended;
        }
      }
      return ended >= count;
    });
  }

  fakes::FakeServer server_;
  fs::path workspace_ = dir_ / "ws";
};

TEST_F(ReflectionCommands, ForceReflectStartsARunWithoutAChat) {
  // Queued before the command, because the run goes on after `ok null` has been answered and may
  // ask for its completion at once.
  fake::add_completion(server_, R"({"memory":[{"action":"add","content":"用 pnpm"}]})");
  // The padding around the path is trimmed: the log is then found under the plain spelling.
  EXPECT_EQ(invoke("force_reflect", args("builtin-xiaoq", "  " + workspace_.native() + " ")),
            "ok null");
  ASSERT_TRUE(wait_for_runs(1));
  const fs::path log =
      services::reflection::reflection_log_path(dir_, "builtin-xiaoq", workspace_.native());
  EXPECT_EQ(read_text(log.parent_path() / "memory.md"), "- 用 pnpm");
  const std::string listed = invoke("list_reflections", args("builtin-xiaoq", workspace_.native()));
  // The time differs on each run, so only the text before and after it is compared. The empty
  // `chat_id` marks a run started without a chat.
  EXPECT_TRUE(listed.starts_with(R"(ok [{"time":")")) << listed;
  EXPECT_TRUE(
      listed.ends_with(R"(","chat_id":"","summary":"中期记忆更新 1 条，用户画像更新 0 条"}])"))
      << listed;
  // Without a chat there is no message to show the update in, so no tool call may be announced.
  for (const auto& event : host_.events()) EXPECT_NE(event.name, "agent:tool_call");
}

TEST_F(ReflectionCommands, ChangedMemoryReachesTheBoundWorkspacesMirror) {
  const fs::path bound = dir_ / "bound";
  fs::create_directories(bound);
  db::queries::set_setting(*app_.state<db::Pool>(), "workspace_dir", bound.native());
  fake::add_completion(server_, R"({"memory":[{"action":"add","content":"用 pnpm"}]})");
  EXPECT_EQ(invoke("force_reflect", args("builtin-xiaoq", bound.native())), "ok null");
  ASSERT_TRUE(wait_for_runs(1));
  // Read as soon as the run's final event is seen, so the mirror has to be written before that
  // event goes out.
  EXPECT_EQ(read_text(bound / ".quenlow" / "agents" / "builtin-xiaoq" / "memory.md"), "- 用 pnpm");

  // A run that changes nothing mirrors nothing.
  fs::remove(bound / ".quenlow" / "agents" / "builtin-xiaoq" / "memory.md");
  fake::add_completion(server_, "{}");
  EXPECT_EQ(invoke("force_reflect", args("builtin-xiaoq", bound.native())), "ok null");
  ASSERT_TRUE(wait_for_runs(2));
  EXPECT_FALSE(fs::exists(bound / ".quenlow" / "agents" / "builtin-xiaoq" / "memory.md"));
}

TEST_F(ReflectionCommands, TheLoopsHookStartsARunForTheChat) {
  const db::Pool& pool = *app_.state<db::Pool>();
  const db::Chat chat =
      db::queries::create_chat(pool, std::nullopt, std::nullopt, std::string(workspace_.native()));
  // The run reports its result on an existing assistant message, so one is stored first.
  db::queries::NewMessage reply;
  reply.message_id = "m1";
  reply.chat_id = chat.id;
  reply.role = "assistant";
  reply.parts = R"([{"text":"好的","type":"text"}])";
  db::queries::insert_message_at_end(pool, reply);
  fake::add_completion(server_, R"({"memory":[{"action":"add","content":"用 pnpm"}]})");

  const services::reflection::ReflectionHook hook =
      services::reflection::app_reflection_hook(app_, pool);
  EXPECT_TRUE(hook("agent-1", workspace_.native(), chat.id));
  ASSERT_TRUE(wait_for_runs(1));
  const fs::path log =
      services::reflection::reflection_log_path(dir_, "agent-1", workspace_.native());
  EXPECT_EQ(read_text(log.parent_path() / "memory.md"), "- 用 pnpm");
  // The space after the colon comes from the log's pretty-printed form; the command's answers are
  // compact.
  EXPECT_NE(read_text(log).find(R"("chat_id": ")" + chat.id + "\""), std::string::npos);
  const std::vector<db::Message> rows = db::queries::get_messages(pool, chat.id);
  // Still one row: the update is added to the parts of the reply and does not become a message of
  // its own.
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_NE(rows[0].parts.find(R"("name":"记忆更新")"), std::string::npos);
  std::size_t calls = 0;
  for (const auto& event : host_.events()) calls += event.name == "agent:tool_call" ? 1 : 0;
  EXPECT_EQ(calls, 1U);
}

TEST_F(ReflectionCommands, ForceReflectRefusesWhatIsNoWorkspaceOrNoAgent) {
  write_text(dir_ / "file.txt", "x");
  // Empty, blank, missing and not-a-folder paths all get the same error.
  for (const std::string& workspace : {std::string(), std::string("   "),
                                       (dir_ / "missing").native(), (dir_ / "file.txt").native()}) {
    EXPECT_EQ(invoke("force_reflect", args("builtin-xiaoq", workspace)), "err 工作目录不存在")
        << workspace;
  }
  // The workspace is valid here, so the error can only come from the agent id. An id holding a
  // path separator is refused before it can become part of a path.
  EXPECT_EQ(invoke("force_reflect", args("../x", workspace_.native())), "err 智能体不存在");
  EXPECT_EQ(invoke("force_reflect", args("a/b", workspace_.native())), "err 智能体不存在");
  // Refusal has to come before the run starts: no progress event and no request to the server.
  EXPECT_TRUE(host_.events().empty());
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_FALSE(fs::exists(dir_ / "x"));
}

TEST_F(ReflectionCommands, SpellingsOfOneFolderShareALog) {
  const std::vector<records::ReflectionLogEntry> entries{
      {"2026-01-01 08:00:00", "c1", "中期记忆更新 1 条，用户画像更新 0 条"},
      {"2026-01-02 09:00:00", "", "中期记忆更新 0 条，用户画像更新 0 条"}};
  // The log is written straight to its path. `/tmp/ws` need not exist, since listing does not
  // require a real folder as forcing a run does.
  write_text(services::reflection::reflection_log_path(dir_, "agent-1", "/tmp/ws"),
             records::ReflectionLogEntry::serialize_pretty(entries));
  const std::string expected =
      R"(ok [{"time":"2026-01-01 08:00:00","chat_id":"c1","summary":"中期记忆更新 1 条，用户画像更新 0 条"},)"
      R"({"time":"2026-01-02 09:00:00","chat_id":"","summary":"中期记忆更新 0 条，用户画像更新 0 条"}])";
  EXPECT_EQ(invoke("list_reflections", args("agent-1", "/tmp/ws")), expected);
  // Outer spaces, letter case and a trailing slash or backslash do not count, so ` /TMP/WS/ ` and
  // `/TMP/WS\` both lead to the log of `/tmp/ws`.
  EXPECT_EQ(invoke("list_reflections", args("agent-1", " /TMP/WS/ ")), expected);
  EXPECT_EQ(invoke("list_reflections", args("agent-1", "/TMP/WS\\")), expected);
  EXPECT_EQ(invoke("list_reflections", args("agent-1", "/tmp/ws2")), "ok []");
  EXPECT_EQ(invoke("list_reflections", args("agent-2", "/tmp/ws")), "ok []");
  // A malformed agent id lists as empty here, whereas `force_reflect` answers it with an error.
  EXPECT_EQ(invoke("list_reflections", args("../agent-1", "/tmp/ws")), "ok []");
}

TEST_F(ReflectionCommands, ALogWithAnIncompleteEntryListsNothingAndStays) {
  // An empty workspace is accepted for listing and has a log path of its own.
  const fs::path log = services::reflection::reflection_log_path(dir_, "agent-1", "");
  // The first entry is complete apart from an extra field, and the second lacks `summary`. One
  // incomplete entry empties the whole answer, including the good one.
  const std::string text =
      R"([{"time":"t","chat_id":"c","summary":"s","future":1},{"time":"t","chat_id":"c"}])";
  write_text(log, text);
  EXPECT_EQ(invoke("list_reflections", args("agent-1", "")), "ok []");
  // Listing must not repair or replace the text it could not use.
  EXPECT_EQ(read_text(log), text);
  // The extra field alone does no harm: the entry is listed, and `future` is left out of the
  // answer.
  write_text(log, R"([{"time":"t","chat_id":"c","summary":"s","future":1}])");
  EXPECT_EQ(invoke("list_reflections", args("agent-1", "")),
            R"(ok [{"time":"t","chat_id":"c","summary":"s"}])");
}

}  // namespace
}  // namespace quenlow::commands
