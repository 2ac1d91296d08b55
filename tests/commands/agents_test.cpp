// The agent rows and the binding of a workspace, through the dispatcher.
#include "commands/agents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "db/queries.h"
#include "db/test_support.h"
#include "records/mirror.h"
#include "services/agent_files/awareness_files.h"
#include "services/agent_files/paths.h"
#include "support/json/json.h"
#include "support/json/value.h"

namespace quenlow::commands {
namespace {

namespace fs = std::filesystem;
using db::testing::read_text;
using db::testing::write_text;

class AgentRowCommands : public CommandFixture {
 protected:
  // The built-in agent's files, as the set-up step makes them.
  AgentRowCommands() { services::agent_files::ensure_awareness_files(dir_, "builtin-xiaoq"); }

  std::vector<std::string> rows(std::string_view sql) {
    const db::Lease lease = app_.state<db::Pool>()->acquire();
    return db::testing::rows_of(*lease, sql);
  }
  void exec(std::string_view sql) { app_.state<db::Pool>()->acquire()->execute(sql); }
  // The answered JSON value of a command that succeeds.
  json::Value ok(const std::string& command, std::string_view args) {
    const std::string answer = invoke(command, args);
    EXPECT_EQ(answer.rfind("ok ", 0), 0u) << answer;
    return json::parse(answer.substr(3));
  }
  fs::path agent_folder(std::string_view id) const {
    return services::agent_files::agent_dir(dir_, id);
  }
};

bool is_v4_uuid(const std::string& id) {
  if (id.size() != 36 || id[14] != '4' || std::string("89ab").find(id[19]) == std::string::npos) {
    return false;
  }
  for (std::size_t i = 0; i < id.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (id[i] == '-')) return false;
    if (!dash && std::string("0123456789abcdef").find(id[i]) == std::string::npos) return false;
  }
  return true;
}

TEST_F(AgentRowCommands, CreateTrimsTheNameAndWritesTheTemplates) {
  const json::Value agent = ok("create_agent", R"({"name":" A "})");
  const std::string id = agent["id"];
  EXPECT_TRUE(is_v4_uuid(id)) << id;
  EXPECT_EQ(agent["name"], "A");
  EXPECT_EQ(agent["description"], "");
  EXPECT_EQ(agent["avatar"], "");
  EXPECT_EQ(agent["style_preset"], "balanced");
  EXPECT_EQ(agent["memory_enabled"], true);
  EXPECT_EQ(agent["auto_reflect"], true);
  EXPECT_EQ(agent["default_model"], "");
  EXPECT_EQ(agent["is_builtin"], false);
  EXPECT_EQ(agent["created_at"], agent["updated_at"]);
  EXPECT_EQ(fs::file_size(agent_folder(id) / "awareness" / "soul.md"), 365u);
  EXPECT_EQ(fs::file_size(agent_folder(id) / "awareness" / "agents.md"), 471u);
  EXPECT_FALSE(fs::exists(agent_folder(id) / "awareness" / "voice.md"));
  EXPECT_TRUE(fs::exists(dir_ / "user_profile.md"));
  // Keys in the order of the row.
  EXPECT_EQ(invoke("list_agents", "{}").find(R"([{"id":"builtin-xiaoq","name":"小Q",)"), 3u);
}

TEST_F(AgentRowCommands, ABlankNameLeavesNoRowAndNoFolder) {
  EXPECT_EQ(invoke("create_agent", R"({"name":" \t\u3000"})"), "err 智能体名称不能为空");
  EXPECT_EQ(rows("SELECT count(*) FROM agents"), std::vector<std::string>{"1"});
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "agents"), fs::directory_iterator()), 1);
  EXPECT_EQ(invoke("create_agent", R"({"description":"d"})"),
            "err invalid args `name` for command `create_agent`: command create_agent missing "
            "required key name");
}

TEST_F(AgentRowCommands, UpdatingTheBuiltInAgentKeepsItsNameAndDescription) {
  EXPECT_EQ(invoke("update_agent",
                   R"({"id":"builtin-xiaoq","name":"Other","description":"d","defaultModel":"m2",)"
                   R"("stylePrompt":""})"),
            "ok null");
  const json::Value agent = ok("list_agents", "{}")[0];
  EXPECT_EQ(agent["name"], "小Q");
  EXPECT_NE(agent["description"], "d");
  EXPECT_EQ(agent["default_model"], "m2");
  EXPECT_EQ(invoke("update_agent", R"({"id":"nobody"})"), "err 智能体不存在");
}

TEST_F(AgentRowCommands, UpdatingAUserAgentChangesOnlyWhatIsGiven) {
  exec(
      "INSERT INTO agents (id, name, description, auto_reflect, updated_at) VALUES "
      "('u1', '  padded  ', 'desc', 0, '2000-01-01 00:00:00')");
  EXPECT_EQ(invoke("update_agent", R"({"id":"u1"})"), "ok null");
  EXPECT_EQ(rows("SELECT name, description, auto_reflect, updated_at > '2000' FROM agents WHERE "
                 "id = 'u1'"),
            std::vector<std::string>{"padded|desc|0|1"});
  EXPECT_EQ(invoke("update_agent", R"({"id":"u1","memoryEnabled":false,"avatar":"🙂"})"),
            "ok null");
  EXPECT_EQ(rows("SELECT memory_enabled, auto_reflect, avatar FROM agents WHERE id = 'u1'"),
            std::vector<std::string>{"0|0|🙂"});
  EXPECT_EQ(invoke("update_agent", R"({"id":"u1","name":"  "})"), "err 智能体名称不能为空");
  EXPECT_EQ(rows("SELECT name FROM agents WHERE id = 'u1'"), std::vector<std::string>{"padded"});
}

TEST_F(AgentRowCommands, DeletingRemovesTheRowTheFolderAndTheChatsAgent) {
  const std::string id = ok("create_agent", R"({"name":"Temp"})")["id"];
  exec("INSERT INTO chats (id, agent_id) VALUES ('c1', '" + id + "'), ('c2', 'builtin-xiaoq')");
  write_text(agent_folder(id) / "memory" / "0123456789abcdef" / "memory.md", "m");

  EXPECT_EQ(invoke("delete_agent", R"({"id":")" + id + R"("})"), "ok null");
  EXPECT_EQ(rows("SELECT count(*) FROM agents"), std::vector<std::string>{"1"});
  EXPECT_EQ(rows("SELECT id, agent_id FROM chats ORDER BY id"),
            (std::vector<std::string>{"c1|", "c2|builtin-xiaoq"}));
  EXPECT_FALSE(fs::exists(agent_folder(id)));
  EXPECT_EQ(invoke("delete_agent", R"({"id":")" + id + R"("})"), "err 智能体不存在");
  // A user agent whose folder was never made.
  exec("INSERT INTO agents (id, name) VALUES ('bare', 'Bare')");
  EXPECT_EQ(invoke("delete_agent", R"({"id":"bare"})"), "ok null");
}

TEST_F(AgentRowCommands, TheBuiltInAgentIsNeverDeleted) {
  EXPECT_EQ(invoke("delete_agent", R"({"id":"builtin-xiaoq"})"),
            "err 小Q 是官方默认智能体，不可删除");
  exec("INSERT INTO agents (id, name, is_builtin) VALUES ('other-builtin', 'B', 1)");
  EXPECT_EQ(invoke("delete_agent", R"({"id":"other-builtin"})"),
            "err 小Q 是官方默认智能体，不可删除");
  EXPECT_TRUE(fs::exists(agent_folder("builtin-xiaoq") / "awareness" / "soul.md"));
  EXPECT_EQ(invoke("delete_agent", R"({"id":".."})"), "err 智能体不存在");
  EXPECT_TRUE(fs::exists(dir_ / "agents"));
}

TEST_F(AgentRowCommands, AFailedDeletionChangesNothing) {
  const std::string id = ok("create_agent", R"({"name":"Kept"})")["id"];
  exec("INSERT INTO chats (id, agent_id) VALUES ('c1', '" + id + "')");
  exec("CREATE TRIGGER refuse BEFORE UPDATE ON chats BEGIN SELECT RAISE(ABORT, 'locked'); END");
  EXPECT_EQ(invoke("delete_agent", R"({"id":")" + id + R"("})"),
            "err error returned from database: locked");
  EXPECT_EQ(rows("SELECT count(*) FROM agents"), std::vector<std::string>{"2"});
  EXPECT_EQ(rows("SELECT agent_id FROM chats"), std::vector<std::string>{id});
  EXPECT_TRUE(fs::exists(agent_folder(id) / "awareness"));
}

TEST_F(AgentRowCommands, TheBuiltInAgentIsListedFirst) {
  exec(
      "INSERT INTO agents (id, name, created_at) VALUES ('old', 'Old', '1999-01-01 00:00:00'), "
      "('new', 'New', '2030-01-01 00:00:00')");
  std::vector<std::string> ids;
  for (const auto& agent : ok("list_agents", "{}")) ids.push_back(agent["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"builtin-xiaoq", "old", "new"}));
}

records::ChatMirror copy_of(std::string id, int messages) {
  records::ChatMirror copy;
  copy.id = std::move(id);
  copy.title = "t";
  copy.created_at = "2026-01-01 00:00:00";
  copy.updated_at = "2026-01-01 00:00:00";
  for (int i = 0; i < messages; ++i) {
    copy.messages.push_back(
        {copy.id + "-m" + std::to_string(i), i, "user", "[]", std::nullopt, std::nullopt});
  }
  return copy;
}

TEST_F(AgentRowCommands, BindingImportsOneOfThreeCopiesAndNeverReplacesALocalFile) {
  const fs::path ws = dir_ / "workspace";
  const fs::path conversations = ws / ".quenlow" / "conversations";
  exec("INSERT INTO chats (id, title) VALUES ('known', 'mine')");
  auto carried = copy_of("carried", 2);
  carried.agent_id = "";
  write_text(conversations / "carried.json", carried.serialize());
  write_text(conversations / "empty.json", copy_of("empty", 0).serialize());
  write_text(conversations / "known.json", copy_of("known", 1).serialize());
  write_text(conversations / "unsafe.json", copy_of("../x", 1).serialize());
  const fs::path soul = agent_folder("builtin-xiaoq") / "awareness" / "soul.md";
  write_text(soul, "mine");
  write_text(ws / ".quenlow" / "agents" / "builtin-xiaoq" / "awareness" / "soul.md", "theirs");

  EXPECT_EQ(invoke("bind_workspace", R"({"workspace":"  )" + ws.string() + R"(  "})"), "ok null");
  EXPECT_EQ(rows("SELECT id, mode, agent_id FROM chats ORDER BY id"),
            (std::vector<std::string>{"carried|agent|builtin-xiaoq", "known|agent|"}));
  EXPECT_EQ(rows("SELECT count(*) FROM messages"), std::vector<std::string>{"2"});
  EXPECT_EQ(read_text(soul), "mine");
  EXPECT_EQ(read_text(ws / ".quenlow" / "agents" / "builtin-xiaoq" / "awareness" / "soul.md"),
            "mine");
  EXPECT_FALSE(fs::exists(dir_ / "x"));

  EXPECT_EQ(invoke("bind_workspace", R"({"workspace":")" + ws.string() + R"("})"), "ok null");
  EXPECT_EQ(rows("SELECT count(*) FROM chats"), std::vector<std::string>{"2"});
  // The binding never touches the setting.
  EXPECT_EQ(invoke("get_setting", R"({"key":"workspace_dir"})"), "ok null");
}

TEST_F(AgentRowCommands, BindingNeedsAnExistingFolder) {
  write_text(dir_ / "a-file", "x");
  for (const std::string& path : std::vector<std::string>{"", "   ", (dir_ / "missing").string(),
                                                          (dir_ / "a-file").string()}) {
    EXPECT_EQ(invoke("bind_workspace",
                     json::write(std::map<std::string, std::string>{{"workspace", path}})),
              "err 工作目录不存在或不可访问")
        << path;
  }
}

}  // namespace
}  // namespace quenlow::commands
