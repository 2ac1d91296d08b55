/*
 * Runs the query functions against a freshly initialised database and checks what they return and
 * what the tables hold. The fixture gives each test its own folder and pool; small helpers run raw
 * SQL to plant rows, often with old timestamps, and to read columns back without the functions
 * under test. Some tests check the schema itself, through its defaults, unique and foreign keys
 * and cascading deletes. Others run writers in several threads to check that sequences stay
 * distinct and references stay single.
 */
#include "db/queries.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "db/bound_workspace.h"
#include "db/init/init_db.h"
#include "test_support.h"

namespace quenlow::db {
namespace {

using testing::rows_of;
using testing::scalar;
using testing::TempDir;

class QueriesTest : public ::testing::Test {
 protected:
  QueriesTest() : pool_(init::init_db(dir_.path())) {}

  // The temporary lease lives until the end of the full expression, so the connection is back in
  // the pool once the helper returns.
  std::int64_t count(std::string_view sql) { return scalar(*pool_.acquire(), sql); }
  std::vector<std::string> rows(std::string_view sql) { return rows_of(*pool_.acquire(), sql); }
  void exec(std::string_view sql) { pool_.acquire()->execute(sql); }

  // Turns a database error into its text for comparison. The marker for success makes a missing
  // error show up as a readable mismatch, and exceptions of other types pass through to the test.
  std::string error_of(const std::function<void()>& call) {
    try {
      call();
    } catch (const Error& e) {
      return e.what();
    }
    return "<no error>";
  }

  // The folder is declared before the pool because members are built in this order and destroyed
  // in reverse: the pool needs the path at the start and closes its files before the folder object
  // goes.
  TempDir dir_;
  Pool pool_;
};

TEST_F(QueriesTest, CreateChatStoresDefaultsAndReadsTheRowBack) {
  const Chat chat = queries::create_chat(pool_, std::nullopt, std::nullopt, std::nullopt);
  // The pattern is that of a random UUID: version digit 4, and 8, 9, a or b as the first digit of
  // the fourth group.
  EXPECT_TRUE(std::regex_match(
      chat.id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(chat.title, "新对话");
  EXPECT_EQ(chat.mode, "agent");
  EXPECT_EQ(chat.agent_id, "builtin-xiaoq");
  EXPECT_FALSE(chat.pinned);
  EXPECT_FALSE(chat.archived);
  EXPECT_EQ(chat.model, std::nullopt);
  EXPECT_EQ(chat.work_dir, std::nullopt);
  EXPECT_EQ(chat.workspace_mode, "chat");
  EXPECT_EQ(chat.summary_seq, -1);
  EXPECT_EQ(chat.created_at, chat.updated_at);
  EXPECT_TRUE(std::regex_match(chat.created_at, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
  // The absent values must be NULL in the table and not empty text, which the returned struct
  // alone would not prove.
  EXPECT_EQ(rows("SELECT model IS NULL, work_dir IS NULL FROM chats"),
            std::vector<std::string>{"1|1"});

  // An empty agent id counts as absent on creation and gives the built-in agent.
  const Chat empty_agent = queries::create_chat(pool_, "gpt", "", "/w");
  EXPECT_EQ(empty_agent.agent_id, "builtin-xiaoq");
  EXPECT_EQ(empty_agent.model, "gpt");
  EXPECT_EQ(empty_agent.work_dir, "/w");
  const Chat own_agent = queries::create_chat(pool_, std::nullopt, "agent-7", std::nullopt);
  EXPECT_EQ(own_agent.agent_id, "agent-7");
  EXPECT_NE(own_agent.id, chat.id);
  // Comparing the JSON texts checks the returned chat against the stored row without naming each
  // field.
  EXPECT_EQ(queries::get_chat(pool_, own_agent.id)->to_json_text(), own_agent.to_json_text());
}

TEST_F(QueriesTest, UnknownIdsAnswerNoneAndUpdatesOfThemSucceed) {
  EXPECT_EQ(queries::get_chat(pool_, "nope"), std::nullopt);
  EXPECT_EQ(queries::get_agent(pool_, "nope"), std::nullopt);
  // An unknown id is reported by the result here, while setting the agent passes silently. The
  // count afterwards shows that neither call created a row.
  EXPECT_FALSE(queries::update_chat_title(pool_, "nope", "t"));
  EXPECT_NO_THROW(queries::set_chat_agent(pool_, "nope", "a"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM chats"), 0);
}

TEST_F(QueriesTest, SettingsAreUpserted) {
  EXPECT_EQ(queries::get_setting(pool_, "theme"), std::nullopt);
  queries::set_setting(pool_, "theme", "dark");
  queries::set_setting(pool_, "theme", "light");
  EXPECT_EQ(queries::get_setting(pool_, "theme"), "light");
  EXPECT_EQ(count("SELECT COUNT(*) FROM app_settings WHERE key = 'theme'"), 1);
  queries::set_setting(pool_, "workspace_dir", "");
  EXPECT_EQ(queries::get_setting(pool_, "workspace_dir"), "");
  // A row with a NULL value reads as empty text, whereas a missing key gives no value at all.
  exec("INSERT INTO app_settings (key, value) VALUES ('nulled', NULL)");
  EXPECT_EQ(queries::get_setting(pool_, "nulled"), "");
}

TEST_F(QueriesTest, BoundWorkspaceIsTheStoredFolderUnlessBlank) {
  EXPECT_EQ(queries::bound_workspace(pool_), std::nullopt);
  // Each pair is a stored value and the folder expected from it. U+3000, the ideographic space,
  // counts as blank too. A path with spaces around it comes back as stored, so blankness is tested
  // without trimming the result.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"", std::nullopt},           {" \t\n", std::nullopt},          {"\u3000", std::nullopt},
      {"/home/u/ws", "/home/u/ws"}, {" /home/u/ws ", " /home/u/ws "},
  };
  for (const auto& [stored, bound] : cases) {
    queries::set_setting(pool_, queries::kWorkspaceDirSetting, stored);
    EXPECT_EQ(queries::bound_workspace(pool_), bound) << stored;
  }
}

TEST_F(QueriesTest, ListChatsPutsPinnedFirstThenMostRecentlyUpdated) {
  // The pinned chat is a year old and must still come before the one updated a minute ago; the
  // times then order the other two.
  exec(
      "INSERT INTO chats (id, pinned, updated_at) VALUES "
      "('old-pinned', 1, datetime('now', '-1 year')), "
      "('recent', 0, datetime('now', '-1 minute')), "
      "('older', 0, datetime('now', '-1 day'))");
  std::vector<std::string> ids;
  for (const auto& chat : queries::list_chats(pool_)) ids.push_back(chat.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"old-pinned", "recent", "older"}));
}

TEST_F(QueriesTest, TitlePlanAgentAndFolderUpdates) {
  // The old timestamp shows which updates touch it: a change of plan leaves it alone, a change of
  // title renews it.
  exec("INSERT INTO chats (id, updated_at) VALUES ('c', '2000-01-01 00:00:00')");
  queries::update_chat_plan(pool_, "c", std::nullopt, "draft");
  EXPECT_EQ(rows("SELECT plan_json IS NULL, plan_status, updated_at FROM chats"),
            std::vector<std::string>{"1|draft|2000-01-01 00:00:00"});
  queries::update_chat_plan(pool_, "c", R"({"a":1})", "confirmed");
  EXPECT_EQ(queries::get_chat(pool_, "c")->plan_json, R"({"a":1})");

  EXPECT_TRUE(queries::update_chat_title(pool_, "c", "标题"));
  const auto chat = queries::get_chat(pool_, "c");
  EXPECT_EQ(chat->title, "标题");
  EXPECT_NE(chat->updated_at, "2000-01-01 00:00:00");

  queries::set_chat_agent(pool_, "c", "");
  queries::set_chat_work_dir(pool_, "c", "");
  // Unlike creation, these setters store empty text as given. The row reads as an empty agent, 0
  // for "is NULL", and an empty folder.
  EXPECT_EQ(rows("SELECT agent_id, work_dir IS NULL, work_dir FROM chats"),
            std::vector<std::string>{"|0|"});
}

TEST_F(QueriesTest, AConditionalTitleChangeAppliesOnlyOverTheExpectedTitle) {
  exec("INSERT INTO chats (id, title, updated_at) VALUES ('c', 'mine', '2000-01-01 00:00:00')");
  // The title is replaced if it still equals the expected one. Here it is "mine" and not
  // "fallback", so the call returns false and leaves both the title and the timestamp as they
  // were.
  EXPECT_FALSE(queries::replace_chat_title(pool_, "c", "fallback", "generated"));
  EXPECT_EQ(rows("SELECT title, updated_at FROM chats"),
            std::vector<std::string>{"mine|2000-01-01 00:00:00"});
  EXPECT_TRUE(queries::replace_chat_title(pool_, "c", "mine", "generated"));
  EXPECT_EQ(queries::get_chat(pool_, "c")->title, "generated");
  EXPECT_FALSE(queries::replace_chat_title(pool_, "nope", "mine", "generated"));
}

TEST_F(QueriesTest, MessagesAreInsertedAndReadInSequenceOrder) {
  exec("INSERT INTO chats (id) VALUES ('c'), ('other')");
  // Inserted out of order, so that reading back in order of insertion would give m2, m0, m1 and
  // fail.
  for (int sequence : {2, 0, 1}) {
    queries::insert_message(
        pool_, {.message_id = "m" + std::to_string(sequence),
                .chat_id = "c",
                .sequence = sequence,
                .role = "user",
                .parts = "[]",
                .metadata = sequence == 1 ? std::optional<std::string>("{}") : std::nullopt,
                .searchable_text = "t"});
  }
  // A message of another chat, which must not appear in the list for c.
  queries::insert_message(pool_, {.message_id = "x", .chat_id = "other", .role = "user"});
  std::vector<std::string> ids;
  for (const auto& m : queries::get_messages(pool_, "c")) ids.push_back(m.message_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"m0", "m1", "m2"}));
  // An absent metadata is NULL, not the column default; the default applies to other inserts.
  EXPECT_EQ(rows("SELECT message_id, metadata IS NULL FROM messages WHERE chat_id = 'c' ORDER "
                 "BY message_id"),
            (std::vector<std::string>{"m0|1", "m1|0", "m2|1"}));
  // This insert leaves the column out, so the default of an empty object applies.
  exec("INSERT INTO messages (message_id, chat_id, role) VALUES ('d', 'c', 'user')");
  EXPECT_EQ(rows("SELECT metadata FROM messages WHERE message_id = 'd'"),
            std::vector<std::string>{"{}"});
}

TEST_F(QueriesTest, MessageConstraintsFailWithTheDatabaseText) {
  exec("INSERT INTO chats (id) VALUES ('c')");
  // The first insert is outside the error helper: it must succeed for the second to collide with
  // it.
  queries::insert_message(pool_, {.message_id = "m", .chat_id = "c", .role = "user"});
  EXPECT_EQ(error_of([&] {
              queries::insert_message(pool_, {.message_id = "m", .chat_id = "c", .role = "user"});
            }),
            "error returned from database: UNIQUE constraint failed: messages.message_id");
  EXPECT_EQ(error_of([&] {
              queries::insert_message(pool_,
                                      {.message_id = "n", .chat_id = "ghost", .role = "user"});
            }),
            "error returned from database: FOREIGN KEY constraint failed");
}

TEST_F(QueriesTest, AMessageAtTheEndTakesTheSequenceAfterTheChatsLast) {
  exec("INSERT INTO chats (id) VALUES ('c'), ('other')");
  // The sequence of 99 is there to be ignored: the function works out the position itself and
  // returns it.
  const auto at_end = [&](const std::string& id, const std::string& chat) {
    return queries::insert_message_at_end(
        pool_, {.message_id = id, .chat_id = chat, .sequence = 99, .role = "user"});
  };
  EXPECT_EQ(at_end("a", "c"), 0);
  EXPECT_EQ(at_end("b", "c"), 1);
  // The chat now holds three messages with the highest sequence at 7. The next one gets 8, so the
  // position follows from the maximum and not from the number of rows, which would give 3.
  queries::insert_message(pool_, {.message_id = "gap", .chat_id = "c", .sequence = 7});
  EXPECT_EQ(at_end("d", "c"), 8);
  // Another chat starts at 0 again, whatever the first one has reached.
  EXPECT_EQ(at_end("e", "other"), 0);
  EXPECT_EQ(rows("SELECT message_id, sequence FROM messages WHERE chat_id = 'c' ORDER BY id"),
            (std::vector<std::string>{"a|0", "b|1", "gap|7", "d|8"}));
  EXPECT_EQ(error_of([&] { at_end("a", "c"); }),
            "error returned from database: UNIQUE constraint failed: messages.message_id");
  EXPECT_EQ(error_of([&] { at_end("n", "ghost"); }),
            "error returned from database: FOREIGN KEY constraint failed");
}

TEST_F(QueriesTest, WritersOfOneChatAtOnceNeverShareASequence) {
  exec("INSERT INTO chats (id) VALUES ('c')");
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop variable changes while earlier
    // threads still run.
    writers.emplace_back([this, t] {
      for (int i = 0; i < kEach; ++i) {
        queries::insert_message_at_end(
            pool_, {.message_id = std::to_string(t) + "-" + std::to_string(i), .chat_id = "c"});
      }
    });
  }
  for (auto& writer : writers) writer.join();
  // Four threads of 50 give 200 messages. 200 distinct sequences with a maximum of 199 show that
  // no number was used twice; from a start at 0 they fill the range without gaps.
  EXPECT_EQ(count("SELECT COUNT(DISTINCT sequence) FROM messages"), kThreads * kEach);
  EXPECT_EQ(count("SELECT MAX(sequence) FROM messages"), kThreads * kEach - 1);
}

TEST_F(QueriesTest, ListAgentsPutsTheBuiltinAgentFirst) {
  // The 1999 row is older than the built-in agent, so sorting by creation time alone would put it
  // first. The other two follow by age.
  exec(
      "INSERT INTO agents (id, name, created_at) VALUES ('ancient', 'A', '1999-01-01 00:00:00'), "
      "('newer', 'B', '2001-01-01 00:00:00')");
  std::vector<std::string> ids;
  for (const auto& agent : queries::list_agents(pool_)) ids.push_back(agent.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"builtin-xiaoq", "ancient", "newer"}));
}

TEST_F(QueriesTest, UpdateAgentReplacesTheEditableFieldsOnly) {
  // No condition is needed, as the built-in agent is the one row in the table at this point. The
  // old times make a later change visible.
  exec("UPDATE agents SET created_at = '2000-01-01 00:00:00', updated_at = '2000-01-01 00:00:00'");
  Agent agent = *queries::get_agent(pool_, "builtin-xiaoq");
  agent.name = "Q";
  agent.description = "d";
  agent.avatar = "a";
  agent.system_prompt = "p";
  agent.style_preset = "s";
  agent.style_prompt = "sp";
  agent.memory_enabled = false;
  agent.auto_reflect = false;
  agent.default_model = "m";
  // These two fields are changed to show that the update ignores them: the stored row still has 1
  // and the creation time set above.
  agent.is_builtin = false;
  agent.created_at = "ignored";
  queries::update_agent(pool_, agent);
  const Agent stored = *queries::get_agent(pool_, "builtin-xiaoq");
  EXPECT_EQ(rows("SELECT name, description, avatar, system_prompt, style_preset, style_prompt, "
                 "memory_enabled, auto_reflect, default_model, is_builtin, created_at FROM "
                 "agents"),
            std::vector<std::string>{"Q|d|a|p|s|sp|0|0|m|1|2000-01-01 00:00:00"});
  EXPECT_NE(stored.updated_at, "2000-01-01 00:00:00");
}

TEST_F(QueriesTest, ArtifactsAndReferencesAreNewestFirst) {
  exec("INSERT INTO chats (id) VALUES ('c')");
  // Rows a and b share a time, and b comes first. Row z has the highest id but an older time, so
  // it comes last: time ranks before id.
  exec(
      "INSERT INTO artifacts (id, chat_id, path, tool_name, created_at) VALUES "
      "('a', 'c', '/x', NULL, '2024-01-01 00:00:00'), ('b', 'c', '/y', 'Write', "
      "'2024-01-01 00:00:00'), ('z', 'c', '/z', NULL, '2023-01-01 00:00:00')");
  const auto artifacts = queries::list_artifacts(pool_, "c");
  ASSERT_EQ(artifacts.size(), 3u);
  EXPECT_EQ(artifacts[0].id, "b");
  EXPECT_EQ(artifacts[0].tool_name, "Write");
  EXPECT_EQ(artifacts[1].id, "a");
  EXPECT_EQ(artifacts[1].tool_name, std::nullopt);
  EXPECT_EQ(artifacts[2].path, "/z");

  // The same rule for time applies here: the entry from 2020 is last although its id is the
  // highest. Of the two with equal times, alpha comes before beta.
  exec(
      "INSERT INTO agent_refs (id, chat_id, kind, name, created_at) VALUES "
      "('1', 'c', 'skill', 'beta', '2024-01-01 00:00:00'), ('2', 'c', 'skill', 'alpha', "
      "'2024-01-01 00:00:00'), ('3', 'c', 'mcp', 'old', '2020-01-01 00:00:00')");
  std::vector<std::string> names;
  for (const auto& ref : queries::list_agent_refs(pool_, "c")) names.push_back(ref.name);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta", "old"}));
}

TEST_F(QueriesTest, AddAgentRefKeepsOneRowPerChatKindAndName) {
  exec("INSERT INTO chats (id) VALUES ('c')");
  queries::add_agent_ref(pool_, "c", "skill", "pdf");
  // The repeated call succeeds quietly and adds nothing. With another kind, the same name is a
  // separate reference.
  queries::add_agent_ref(pool_, "c", "skill", "pdf");
  EXPECT_EQ(count("SELECT COUNT(*) FROM agent_refs"), 1);
  queries::add_agent_ref(pool_, "c", "mcp", "pdf");
  EXPECT_EQ(count("SELECT COUNT(*) FROM agent_refs"), 2);
  EXPECT_EQ(error_of([&] { queries::add_agent_ref(pool_, "ghost", "skill", "pdf"); }),
            "error returned from database: FOREIGN KEY constraint failed");
}

TEST_F(QueriesTest, ConcurrentAddAgentRefLeavesOneRow) {
  exec("INSERT INTO chats (id) VALUES ('c')");
  // Whether the threads really overlap is up to the scheduler, so several rounds, each with a
  // fresh name, give more chances of a collision.
  for (int round = 0; round < 5; ++round) {
    const std::string name = "tool-" + std::to_string(round);
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&] {
        // An exception leaving a thread would end the whole process, so failures are counted here
        // and checked after the join. The counter is atomic because the threads share it.
        try {
          queries::add_agent_ref(pool_, "c", "skill", name);
        } catch (const Error&) {
          ++failures;
        }
      });
    }
    // The threads refer to the name and the counter of this round, so they must finish before the
    // round ends.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM agent_refs WHERE name = '" + name + "'"), 1);
  }
}

TEST_F(QueriesTest, SemanticChunksAreDeletedByFile) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3};
  queries::insert_semantic_chunk(pool_, "a.md", 0, "x", bytes, "1");
  queries::insert_semantic_chunk(pool_, "a.md", 1, "y", bytes, "1");
  // An empty vector must be stored as a blob of length 0 and not as NULL, which the type and
  // length read below confirm.
  queries::insert_semantic_chunk(pool_, "b.md", 0, "z", {}, "2");
  queries::delete_semantic_chunks(pool_, "a.md");
  EXPECT_EQ(rows("SELECT file_path, chunk_index, content, length(vector), typeof(vector), mtime "
                 "FROM semantic_index"),
            std::vector<std::string>{"b.md|0|z|0|blob|2"});
}

TEST_F(QueriesTest, DeletingAChatCascadesToItsRowsButNotToPermissionsOrTasks) {
  exec("INSERT INTO chats (id) VALUES ('c'), ('keep')");
  for (const char* chat : {"c", "keep"}) {
    const std::string id(chat);
    exec("INSERT INTO sub_chats (id, chat_id) VALUES ('s-" + id + "', '" + id + "')");
    exec("INSERT INTO messages (message_id, chat_id, role) VALUES ('m-" + id + "', '" + id +
         "', 'user')");
    exec("INSERT INTO sessions (id, chat_id) VALUES ('ss-" + id + "', '" + id + "')");
    exec("INSERT INTO todos (id, chat_id, content) VALUES ('todo-1', '" + id + "', 'x')");
    exec("INSERT INTO artifacts (id, chat_id, path) VALUES ('a-" + id + "', '" + id + "', '/p')");
    exec("INSERT INTO agent_refs (id, chat_id, kind, name) VALUES ('r-" + id + "', '" + id +
         "', 'skill', 'n')");
    exec("INSERT INTO tool_permissions (id, chat_id, tool_name, decision) VALUES ('p-" + id +
         "', '" + id + "', 'Bash', 'allow')");
    exec("INSERT INTO scheduled_tasks (id, chat_id) VALUES ('t-" + id + "', '" + id + "')");
  }
  // One statement on the parent table. The rows in the six tables below go through the cascade of
  // their foreign keys.
  exec("DELETE FROM chats WHERE id = 'c'");
  for (const char* table :
       {"sub_chats", "messages", "sessions", "todos", "artifacts", "agent_refs"}) {
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE chat_id = 'c'"), 0)
        << table;
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE chat_id = 'keep'"), 1)
        << table;
  }
  // These two tables keep rows that name a deleted chat, so code reading them must cope with an id
  // that no longer exists.
  EXPECT_EQ(count("SELECT COUNT(*) FROM tool_permissions WHERE chat_id = 'c'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM scheduled_tasks WHERE chat_id = 'c'"), 1);
}

TEST_F(QueriesTest, ToDoIdsAreUniquePerChat) {
  exec("INSERT INTO chats (id) VALUES ('a'), ('b')");
  exec("INSERT INTO todos (id, chat_id, content) VALUES ('todo-1', 'a', 'first')");
  exec("INSERT INTO todos (id, chat_id, content) VALUES ('todo-1', 'b', 'second')");
  EXPECT_EQ(count("SELECT COUNT(*) FROM todos WHERE id = 'todo-1'"), 2);
  EXPECT_EQ(error_of([&] {
              exec("INSERT INTO todos (id, chat_id, content) VALUES ('todo-1', 'a', 'again')");
            }),
            "error returned from database: UNIQUE constraint failed: todos.chat_id, todos.id");
  // The lease is a temporary that lasts for the whole chain, so the connection stays held until
  // the rows have been fetched into the vector.
  const auto todos =
      pool_.acquire()
          ->prepare(
              "SELECT id, content, status, COALESCE(depends_on, '[]') FROM todos WHERE "
              "chat_id = $1 ORDER BY rowid ASC")
          .bind("$1", "b")
          .fetch_all(Todo::from_row);
  ASSERT_EQ(todos.size(), 1u);
  // Chat a holds a row with the same id, so the content shows that the filter on the chat worked.
  // The insert set neither status nor dependencies.
  EXPECT_EQ(todos[0].content, "second");
  EXPECT_EQ(todos[0].status, "pending");
  EXPECT_EQ(todos[0].depends_on, "[]");
}

TEST_F(QueriesTest, UniqueColumnsRefuseASecondRow) {
  // Each insert text holds one pair of braces where the id goes. The two rows get different ids,
  // so the collision can come from the key or name alone.
  struct Case {
    const char* insert;
    const char* error;
  };
  for (const auto& [insert, error] : std::vector<Case>{
           {"INSERT INTO models (id, key, display_name, provider, upstream_host, upstream_model, "
            "api_key) VALUES ('{}', 'k', 'd', 'p', 'h', 'm', 'x')",
            "error returned from database: UNIQUE constraint failed: models.key"},
           {"INSERT INTO mcp_servers (id, name, command) VALUES ('{}', 'fs', 'npx')",
            "error returned from database: UNIQUE constraint failed: mcp_servers.name"},
       }) {
    std::string first(insert);
    std::string second(insert);
    // The braces must be present in the text: without them the search gives npos and the
    // replacement throws.
    first.replace(first.find("{}"), 2, "1");
    second.replace(second.find("{}"), 2, "2");
    // Run outside the error helper, so a failure of the first insert ends the test instead of
    // passing for the expected error.
    exec(first);
    EXPECT_EQ(error_of([&] { exec(second); }), error);
  }
}

}  // namespace
}  // namespace quenlow::db
