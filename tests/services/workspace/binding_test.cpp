/*
 * Checks what binding a workspace folder does to the database and to the agents' files.
 * Conversation copies in the folder become chats where the database lacks them, files an agent
 * lacks locally are pulled in, and the local ones are then written out to the workspace. The tests
 * use a real database and real folders, and compare table rows, log lines and file contents.
 */
#include "services/workspace/binding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/init/init_db.h"
#include "db/pool.h"
#include "db/queries.h"
#include "db/test_support.h"
#include "records/mirror.h"
#include "services/agent_files/awareness_files.h"
#include "services/agent_files/paths.h"
#include "services/agent_files/workspace_key.h"
#include "services/workspace/conversation_import.h"
#include "services/workspace/paths.h"

namespace quenlow::services::workspace {
namespace {

namespace fs = std::filesystem;
using db::testing::LogCapture;
using db::testing::read_text;
using db::testing::rows_of;
using db::testing::TempDir;
using db::testing::write_text;

// Messages are numbered from 0 in the order given and share one text. The agent is left unset, so
// a test that cares about it sets it afterwards.
records::ChatMirror copy_of(std::string id, std::vector<std::string> message_ids) {
  records::ChatMirror copy;
  copy.id = std::move(id);
  copy.title = "旧对话";
  copy.model = "m1";
  copy.created_at = "2026-01-02 03:04:05";
  copy.updated_at = "2026-01-03 03:04:05";
  std::int32_t sequence = 0;
  for (auto& message_id : message_ids) {
    copy.messages.push_back({std::move(message_id), sequence++, "user",
                             R"([{"type":"text","text":"你好"}])", std::nullopt, "你好"});
  }
  return copy;
}

class BindingTest : public ::testing::Test {
 protected:
  // The initialiser opens the database with data_, so the two paths must be declared above pool_.
  // The builtin agent gets its files here, which gives a binding something to push.
  BindingTest() : pool_(db::init::init_db(data_)) {
    fs::create_directories(conversations_dir(ws_));
    agent_files::ensure_awareness_files(data_, "builtin-xiaoq");
  }

  // The file name is free: the import goes by the id inside the copy, so d.json can hold the chat
  // "odd".
  void put(const std::string& file, const records::ChatMirror& copy) {
    write_text(conversations_dir(ws_) / file, copy.serialize());
  }
  std::vector<std::string> rows(std::string_view sql) {
    // The lease ends with this call, so the connection is back in the pool before the next
    // statement or binding needs one.
    const db::Lease lease = pool_.acquire();
    return rows_of(*lease, sql);
  }
  void exec(std::string_view sql) { pool_.acquire()->execute(sql); }

  TempDir temp_;
  fs::path data_ = temp_.path() / "data";
  fs::path ws_ = temp_.path() / "ws";
  // Declared last and so destroyed first, which closes the database before temp_ removes its
  // files.
  db::Pool pool_;
};

TEST_F(BindingTest, ImportsOnlyChatsTheDatabaseLacksEachWithItsMessages) {
  exec("INSERT INTO chats (id, title) VALUES ('existing', 'mine')");
  // One copy is new, one has no messages and is passed over, and one has the id of a stored chat.
  // That chat keeps its title "mine" and does not receive m3.
  put("new.json", copy_of("new", {"m1", "m2"}));
  put("empty.json", copy_of("empty", {}));
  auto existing = copy_of("existing", {"m3"});
  existing.title = "theirs";
  put("existing.json", existing);

  LogCapture capture({"quenlow::services::workspace"});
  apply_workspace_binding(data_, pool_, ws_);
  // The stored chat got its times from the database, so they are read back instead of being
  // written out; the imported one keeps the times of its copy.
  EXPECT_EQ(rows("SELECT id, title, mode, model, agent_id, workspace_mode, team_mode, task_id, "
                 "created_at, updated_at, pinned, plan_status, summary_seq FROM chats ORDER BY id"),
            (std::vector<std::string>{
                "existing|mine|agent|NULL||chat|agent|NULL|" +
                    rows("SELECT created_at, updated_at FROM chats WHERE id = 'existing'")[0] +
                    "|0|none|-1",
                "new|旧对话|agent|m1|builtin-xiaoq|chat|agent|NULL|2026-01-02 03:04:05|2026-01-03 "
                "03:04:05|0|none|-1"}));
  EXPECT_EQ(rows("SELECT message_id, chat_id, sub_chat_id, sequence, role, parts, metadata, "
                 "searchable_text FROM messages ORDER BY sequence"),
            (std::vector<std::string>{
                R"(m1|new|NULL|0|user|[{"type":"text","text":"你好"}]|NULL|你好)",
                R"(m2|new|NULL|1|user|[{"type":"text","text":"你好"}]|NULL|你好)"}));
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{
                "quenlow::services::workspace: imported 1 chat mirrors from " + ws_.string(),
                "quenlow::services::workspace: workspace bound: " + ws_.string()}));

  // Binding again changes nothing: the chat is known by now, and an import of zero chats logs no
  // line.
  LogCapture again({"quenlow::services::workspace"});
  apply_workspace_binding(data_, pool_, ws_);
  EXPECT_EQ(rows("SELECT count(*) FROM chats"), std::vector<std::string>{"2"});
  EXPECT_EQ(again.lines(), std::vector<std::string>{"quenlow::services::workspace: workspace "
                                                    "bound: " +
                                                    ws_.string()});
}

TEST_F(BindingTest, UnsafeOrRepeatedIdsAreSkippedAndUnsafeAgentsMapped) {
  exec("INSERT INTO chats (id) VALUES ('mine')");
  // Message ids are unique across chats. This one belongs to "mine" and has to stay there when the
  // copy of "odd" brings the same id.
  exec("INSERT INTO messages (message_id, chat_id, role) VALUES ('taken', 'mine', 'user')");
  put("a.json", copy_of("../x", {"u1"}));
  put("b.json", copy_of("dup", {"d1"}));
  put("c.json", copy_of("dup", {"d1"}));
  auto odd_agent = copy_of("odd", {"o1", "taken"});
  // An agent id that is not fit for a path is replaced by the builtin agent, and the chat is still
  // imported. A chat id of that kind, as in a.json, drops the whole copy.
  odd_agent.agent_id = "../../etc";
  odd_agent.workspace_mode = "";
  odd_agent.team_mode = "solo";
  odd_agent.task_id = "t1";
  put("d.json", odd_agent);
  auto agent = copy_of("kept-agent", {"k1"});
  agent.agent_id = "some-agent";
  put("e.json", agent);
  write_text(conversations_dir(ws_) / "f.JSON", copy_of("upper", {"x1"}).serialize());
  write_text(conversations_dir(ws_) / "g.json.bak", copy_of("bak", {"x2"}).serialize());
  // To std::filesystem a file named just .json has no extension, so it is not taken for a copy.
  write_text(conversations_dir(ws_) / ".json", copy_of("bare", {"x3"}).serialize());
  write_text(conversations_dir(ws_) / "h.json", R"({"id":"broken","title":null})");
  fs::create_directory(conversations_dir(ws_) / "folder.json");

  // Three remain: one "dup", "odd" and "kept-agent". Of the others, h.json does not parse because
  // its title is null, and folder.json is a directory.
  EXPECT_EQ(import_conversations(pool_, ws_), 3u);
  EXPECT_EQ(rows("SELECT id, agent_id, workspace_mode, team_mode, task_id FROM chats ORDER BY id"),
            (std::vector<std::string>{"dup|builtin-xiaoq|chat|agent|NULL",
                                      "kept-agent|some-agent|chat|agent|NULL",
                                      "mine||chat|agent|NULL", "odd|builtin-xiaoq||solo|t1"}));
  // One "dup" copy was skipped; the message "taken" of "odd" was stored already and is left out.
  EXPECT_EQ(rows("SELECT chat_id, message_id FROM messages ORDER BY chat_id, message_id"),
            (std::vector<std::string>{"dup|d1", "kept-agent|k1", "mine|taken", "odd|o1"}));
}

TEST_F(BindingTest, AFolderWithoutConversationsImportsNothing) {
  // Undoes the fixture's setup. The import treats the missing folder as empty, while the binding
  // creates it.
  fs::remove_all(conversations_dir(ws_));
  EXPECT_EQ(import_conversations(pool_, ws_), 0u);
  apply_workspace_binding(data_, pool_, ws_);
  EXPECT_TRUE(fs::is_directory(conversations_dir(ws_)));
}

TEST_F(BindingTest, BindingPullsMissingFilesAndPushesEveryAgentsMirrors) {
  exec("INSERT INTO agents (id, name) VALUES ('a2', 'Second')");
  // The builtin agent has soul.md on both sides with different text; the local one must win and
  // overwrite the workspace's. Agent a2 has files only in the workspace, and they must arrive
  // locally.
  const fs::path local = agent_files::agent_awareness_dir(data_, "builtin-xiaoq");
  write_text(local / "soul.md", "local soul");
  write_text(workspace_agent_dir(ws_, "builtin-xiaoq") / "awareness" / "soul.md", "old soul");
  write_text(workspace_agent_dir(ws_, "a2") / "awareness" / "agents.md", "handbook of a2");
  write_text(workspace_agent_dir(ws_, "a2") / "memory.md", "memory of a2");
  write_text(workspace_agent_dir(ws_, "stranger") / "memory.md", "not an agent");

  apply_workspace_binding(data_, pool_, ws_);
  EXPECT_EQ(read_text(local / "soul.md"), "local soul");
  EXPECT_EQ(read_text(workspace_agent_dir(ws_, "builtin-xiaoq") / "awareness" / "soul.md"),
            "local soul");
  EXPECT_EQ(read_text(agent_files::agent_awareness_dir(data_, "a2") / "agents.md"),
            "handbook of a2");
  // The pull copies just what the workspace has; it does not fill in the other files of a2.
  EXPECT_FALSE(fs::exists(agent_files::agent_awareness_dir(data_, "a2") / "soul.md"));
  EXPECT_EQ(read_text(agent_files::agent_memory_path(data_, "a2",
                                                     agent_files::workspace_key(ws_.native())) /
                      "memory.md"),
            "memory of a2");
  EXPECT_EQ(read_text(workspace_agent_dir(ws_, "a2") / "memory.md"), "memory of a2");
  // A folder in the workspace does not make an agent: "stranger" has no row in agents, so nothing
  // is created for it.
  EXPECT_FALSE(fs::exists(agent_files::agent_dir(data_, "stranger")));
}

TEST_F(BindingTest, AChatThatCannotBeInsertedEndsTheBinding) {
  put("new.json", copy_of("new", {"m1"}));
  // The trigger makes each insert into chats fail, so the error arises in the middle of the
  // import.
  exec("CREATE TRIGGER refuse BEFORE INSERT ON chats BEGIN SELECT RAISE(ABORT, 'no'); END");
  try {
    apply_workspace_binding(data_, pool_, ws_);
    ADD_FAILURE();
  } catch (const db::Error& error) {
    EXPECT_STREQ(error.what(), "error returned from database: no");
  }
  // The chats are imported before the agents' files are written out, so an error in the import
  // must leave the builtin agent without a folder in the workspace.
  EXPECT_FALSE(fs::exists(workspace_agent_dir(ws_, "builtin-xiaoq")));
}

}  // namespace
}  // namespace quenlow::services::workspace
