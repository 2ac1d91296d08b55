// The row records read from real tables and written as the front end receives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/agent.h"
#include "db/chat.h"
#include "db/init/init_db.h"
#include "db/message.h"
#include "db/model.h"
#include "db/queries.h"
#include "db/row_record.h"
#include "db/scheduled_task.h"
#include "db/semantic_chunk.h"
#include "db/session.h"
#include "support/json/json.h"
#include "test_support.h"

namespace quenlow::db {
namespace {

using testing::TempDir;

// GoogleTest builds a new fixture for each test, so no test sees rows another one stored. Rows
// present without an INSERT in the test come from init_db.
class RecordsTest : public ::testing::Test {
 protected:
  RecordsTest() : pool_(init::init_db(dir_.path())), lease_(pool_.acquire()) {}

  Connection& db() { return *lease_; }

  // These three are built in this order and dropped in reverse. The folder must exist before
  // init_db opens a database in it, and the lease must go back before the pool closes and the
  // folder is deleted. Reordering them would break the constructor, which reads dir_ and then
  // pool_.
  TempDir dir_;
  Pool pool_;
  Lease lease_;
};

// Only the id and the two times are inserted, so every other expected value comes from what the
// table supplies for a column left out. The whole text is compared at once, which pins key order
// as well as values and keeps the empty string of agent_id apart from the null of model.
TEST_F(RecordsTest, ChatWithColumnDefaultsIsWrittenWithEveryKeyInOrder) {
  db().execute(
      "INSERT INTO chats (id, created_at, updated_at) VALUES ('c1', '2024-01-02 03:04:05', "
      "'2024-01-02 03:04:06')");
  const auto chat = queries::get_chat(db(), "c1");
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->to_json_text(),
            R"({"id":"c1","title":"新对话","mode":"agent","model":null,"agent_id":"",)"
            R"("pinned":false,"archived":false,"group_name":null,"workspace_mode":"chat",)"
            R"("team_mode":"agent","spec_enabled":false,"goal_enabled":false,)"
            R"("goal_objective":null,"plan_json":null,"plan_status":"none",)"
            R"("context_summary":null,"summary_seq":-1,"work_dir":null,"task_id":null,)"
            R"("created_at":"2024-01-02 03:04:05","updated_at":"2024-01-02 03:04:06"})");
  // serialize adds to the end of the string it is given and must not clear it. Starting from "["
  // the result has to be "[" followed by the record, which is what lets a list be built in one
  // buffer.
  std::string appended = "[";
  chat->serialize(appended);
  EXPECT_EQ(appended, "[" + chat->to_json_text());
}

TEST_F(RecordsTest, ChatPlanIsWrittenAsTextAndFlagsAsBooleans) {
  // The row holds 5 in spec_enabled to show that a flag is true for a non-zero integer, not just
  // for 1. The empty work_dir is there to show that it stays "" and does not turn into null.
  db().execute(
      "INSERT INTO chats (id, pinned, spec_enabled, plan_json, work_dir, created_at, updated_at) "
      "VALUES ('c2', 1, 5, '{\"steps\":[\"a\"]}', '', 't', 't')");
  const auto chat = queries::get_chat(db(), "c2");
  ASSERT_TRUE(chat);
  const auto text = chat->to_json_text();
  EXPECT_NE(text.find(R"("pinned":true)"), std::string::npos);
  EXPECT_NE(text.find(R"("spec_enabled":true)"), std::string::npos);
  // plan_json holds JSON but goes out as a string: the stored {"steps":["a"]} comes back with its
  // quotes escaped and is not nested as an object.
  EXPECT_NE(text.find(R"("plan_json":"{\"steps\":[\"a\"]}")"), std::string::npos);
  EXPECT_NE(text.find(R"("work_dir":"")"), std::string::npos);
}

TEST_F(RecordsTest, ChatLenientColumnsMayBeMissingStrictOnesMayNot) {
  db().execute(
      "INSERT INTO chats (id, work_dir, created_at, updated_at) VALUES ('c3', '/w', 't', 't')");
  // The select leaves out work_dir, agent_id and summary_seq, and the read still succeeds.
  const auto without_work_dir =
      db().prepare(
              "SELECT id, title, mode, model, pinned, archived, group_name, created_at, "
              "updated_at FROM chats")
          .fetch_one(read_row<Chat>);
  // The stored row has '/w' here, so the empty optional shows that a column absent from the select
  // reads as none, whatever the table holds.
  EXPECT_EQ(without_work_dir.work_dir, std::nullopt);
  EXPECT_EQ(without_work_dir.agent_id, std::nullopt);
  EXPECT_EQ(without_work_dir.summary_seq, std::nullopt);

  struct Missing {
    const char* select;
    const char* error;
  };
  // Each select drops one required column. A null model is a valid value, as the JSON of a default
  // chat shows, yet its column must still be selected: being nullable and being allowed to be
  // absent are separate rules.
  for (const auto& [select, error] : std::vector<Missing>{
           {"SELECT id, title, mode, pinned, archived, group_name, created_at, updated_at FROM "
            "chats",
            "no column found for name: model"},
           {"SELECT id, title, mode, model, archived, group_name, created_at, updated_at FROM "
            "chats",
            "no column found for name: pinned"},
       }) {
    try {
      db().prepare(select).fetch_one(read_row<Chat>);
      // ADD_FAILURE records the failure and lets the loop go on to the next select, where FAIL
      // would leave the test.
      ADD_FAILURE() << "expected an error for " << select;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), error);
    }
  }
}

TEST_F(RecordsTest, NullInANonOptionalTextReadsAsEmpty) {
  // No table is read. The literals stand in for columns, so NULL can be given to fields such as id
  // and created_at without meeting the table's constraints. They must read as "" and not raise a
  // decode error.
  const auto chat = db().prepare(std::string("SELECT NULL AS id, NULL AS title, 'agent' AS mode, "
                                             "NULL AS model, 0 AS pinned, 0 AS archived, NULL AS "
                                             "group_name, NULL AS created_at, NULL AS updated_at"))
                        .fetch_one(read_row<Chat>);
  EXPECT_EQ(chat.id, "");
  EXPECT_EQ(chat.title, "");
  EXPECT_EQ(chat.created_at, "");
}

TEST_F(RecordsTest, OneUnreadableRowFailsTheWholeList) {
  db().execute("INSERT INTO chats (id, created_at, updated_at) VALUES ('good', 't', 't')");
  // SQLite keeps text that does not look like a number as text, even in a numeric column, so 'yes'
  // is stored and the mismatch only shows when the row is read. The valid row stored before it
  // must not come back as a partial list.
  db().execute(
      "INSERT INTO chats (id, pinned, created_at, updated_at) VALUES ('bad', 'yes', 't', 't')");
  try {
    queries::list_chats(db());
    FAIL() << "expected a decode error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "error occurred while decoding column \"pinned\": mismatched types; field type "
                 "`flag` is not compatible with SQL type `TEXT`");
  }
}

TEST_F(RecordsTest, MessagePartsAreAStringAndSequenceIsRangeChecked) {
  db().execute("INSERT INTO chats (id) VALUES ('c')");
  // 2147483647 is the largest 32-bit signed value and must pass. In the raw string, \n is a
  // backslash and an n, so parts holds a JSON escape and not a line break. Written out as a
  // string, that backslash is itself escaped and appears as \\n.
  queries::insert_message(db(), {.message_id = "m1",
                                 .chat_id = "c",
                                 .sequence = 2147483647,
                                 .role = "user",
                                 .parts = R"([{"type":"text","text":"你好\n"}])"});
  auto messages = queries::get_messages(db(), "c");
  ASSERT_EQ(messages.size(), 1u);
  const auto& m = messages[0];
  EXPECT_EQ(m.sequence, 2147483647);
  std::string text;
  m.serialize(text);
  // The id and both times are not set by this test, so the expected text takes them from the
  // record that was read.
  EXPECT_EQ(text,
            R"({"id":)" + std::to_string(m.id) +
                R"(,"message_id":"m1","chat_id":"c","sub_chat_id":null,"sequence":2147483647,)"
                R"("role":"user","parts":"[{\"type\":\"text\",\"text\":\"你好\\n\"}]",)"
                R"("metadata":null,"searchable_text":null,"created_at":")" +
                m.created_at + R"(","updated_at":")" + m.updated_at + R"("})");

  // One more than the 32-bit maximum. SQLite integers hold up to 64 bits, so the update succeeds
  // and the range check has to happen on reading. The value must raise an error and not wrap to a
  // negative number.
  db().execute("UPDATE messages SET sequence = 2147483648 WHERE message_id = 'm1'");
  try {
    queries::get_messages(db(), "c");
    FAIL() << "expected a decode error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "error occurred while decoding column \"sequence\": integer 2147483648 is out of "
                 "range for `i32`");
  }
}

TEST_F(RecordsTest, ModelLeavesOutTheApiKeyAndWritesRateAsAFloat) {
  // The rate is given as the integer 1 to show that it is read as a double and written as 1.0, not
  // 1. The quotes in the display name check escaping in the same pass.
  db().execute(
      "INSERT INTO models (id, key, display_name, provider, upstream_host, upstream_model, "
      "api_key, rate, enabled, reasoning) VALUES ('m', 'k', 'Model \"M\"', 'p', 'h', 'u', "
      "'sk-secret', 1, 1, 0)");
  const auto model =
      db().prepare(
              "SELECT id, key, display_name, provider, upstream_host, upstream_model, "
              "api_key, rate, enabled, reasoning FROM models")
          .fetch_one(read_row<Model>);
  // The key is read into the record, so its absence from the text below comes from the serializer
  // and not from an empty field.
  EXPECT_EQ(model.api_key, "sk-secret");
  EXPECT_EQ(model.rate, 1.0);
  std::string text;
  model.serialize(text);
  EXPECT_EQ(text, R"({"id":"m","key":"k","display_name":"Model \"M\"","provider":"p",)"
                  R"("upstream_host":"h","upstream_model":"u","rate":1.0,"enabled":true,)"
                  R"("reasoning":false})");
}

TEST_F(RecordsTest, AgentAndSessionAreWrittenInFieldOrder) {
  // This agent is not inserted here: the test relies on init_db having stored it.
  const auto agent = queries::get_agent(db(), "builtin-xiaoq");
  ASSERT_TRUE(agent);
  const auto value = json::parse(agent->to_json_text());
  EXPECT_EQ(value["name"], "小Q");
  EXPECT_EQ(value["is_builtin"], true);
  // Searching backwards from position 0 can only match at the very start, so a result of 0 means
  // the text begins with this prefix. The description's value is left open.
  EXPECT_EQ(agent->to_json_text().rfind(R"({"id":"builtin-xiaoq","name":"小Q","description":)", 0),
            0u);
  EXPECT_NE(agent->to_json_text().find("\"小Q\""), std::string::npos) << "no \\u escapes";

  db().execute("INSERT INTO chats (id) VALUES ('c')");
  db().execute(
      "INSERT INTO sessions (id, chat_id, created_at, updated_at) VALUES ('s', 'c', 'a', 'b')");
  // permission_mode and status were not inserted, so the "default" and "active" expected below are
  // supplied by the table.
  const auto session = db().prepare(
                               "SELECT id, chat_id, workspace_dir, permission_mode, model, "
                               "status, created_at, updated_at FROM sessions")
                           .fetch_one(read_row<Session>);
  EXPECT_EQ(session.to_json_text(),
            R"({"id":"s","chat_id":"c","workspace_dir":null,"permission_mode":"default",)"
            R"("model":null,"status":"active","created_at":"a","updated_at":"b"})");
}

TEST_F(RecordsTest, ScheduledTaskNestsItsJsonAndNullsTextThatIsNotJson) {
  // The first schedule has spaces around it and its keys in the order kind, expr. It must come out
  // without the spaces and with the keys sorted as expr, kind, and the payload's message, kind
  // likewise becomes kind, message. The second schedule is not JSON and must become null without
  // failing the list, while '{}' stays an empty object.
  db().execute(
      "INSERT INTO scheduled_tasks (id, name, schedule, payload, last_run) VALUES "
      "('t1', '日报', ' {\"kind\":\"cron\",\"expr\":\"0 9 * * *\"} ', "
      "'{\"message\":\"x\",\"kind\":\"agentTurn\"}', NULL), "
      "('t2', 'broken', 'not json', '{}', '2024-01-01 00:00:00')");
  // The ORDER BY fixes which task comes first, as the expected array is compared as one text.
  const auto tasks =
      db().prepare(
              "SELECT id, chat_id, name, cron, prompt, schedule, payload, enabled, "
              "delete_after_run, last_run, next_run FROM scheduled_tasks ORDER BY id")
          .fetch_all(read_row<ScheduledTask>);
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(json::write(tasks),
            R"([{"id":"t1","chat_id":null,"name":"日报","cron":"","prompt":"",)"
            R"("schedule":{"expr":"0 9 * * *","kind":"cron"},)"
            R"("payload":{"kind":"agentTurn","message":"x"},"enabled":true,)"
            R"("delete_after_run":false,"last_run":null,"next_run":null},)"
            R"({"id":"t2","chat_id":null,"name":"broken","cron":"","prompt":"","schedule":null,)"
            R"("payload":{},"enabled":true,"delete_after_run":false,)"
            R"("last_run":"2024-01-01 00:00:00","next_run":null}])");
}

TEST_F(RecordsTest, SemanticChunkKeepsItsBytes) {
  // The bytes are picked to be spoiled by text handling: 0 would end a C string, and 0x80 and 0xFF
  // are not valid UTF-8 here.
  const std::vector<std::uint8_t> vector = {0, 1, 0x80, 0xFF};
  queries::insert_semantic_chunk(db(), "src/a.cpp", 7, "int main", vector, "1700000000");
  const auto chunk =
      db().prepare("SELECT id, file_path, chunk_index, content, vector, mtime FROM semantic_index")
          .fetch_one(read_row<SemanticChunk>);
  EXPECT_EQ(chunk.file_path, "src/a.cpp");
  EXPECT_EQ(chunk.chunk_index, 7);
  EXPECT_EQ(chunk.content, "int main");
  EXPECT_EQ(chunk.vector, vector);
  EXPECT_EQ(chunk.mtime, "1700000000");
}

TEST_F(RecordsTest, ListsAreJsonArrays) {
  EXPECT_EQ(json::write(std::vector<Chat>{}), "[]");
  const auto agents = queries::list_agents(db());
  const auto text = json::write(agents);
  EXPECT_EQ(text.front(), '[');
  // This holds only while a new database lists exactly one agent. Storing a second one in init_db
  // would add an element to the text and call for a change here.
  EXPECT_EQ(text, "[" + agents[0].to_json_text() + "]");
}

}  // namespace
}  // namespace quenlow::db
