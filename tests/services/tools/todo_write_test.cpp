#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db/queries.h"
#include "db/test_support.h"
#include "services/tools/tool_fixture.h"
#include "services/tools/tool_objects.h"

namespace quenlow::services::tools {
namespace {

using Json = nlohmann::json;

class TodoWrite : public testing::ToolTest {
 protected:
  ToolResult write(const Json& todos) { return run_tool(kTodoWriteTool, {{"todos", todos}}); }

  // The chat's rows as "id|content|status|depends_on" in insertion order.
  std::vector<std::string> rows(const std::string& chat_id) {
    // Reading through a separate connection shows what was committed, not what a write still holds
    // open.
    auto connection = db::testing::open_connection(pool_.file());
    return db::testing::rows_of(*connection,
                                "SELECT id, content, status, depends_on FROM todos WHERE chat_id "
                                "= '" +
                                    chat_id + "' ORDER BY rowid");
  }
};

TEST_F(TodoWrite, ReplacesTheListAndSendsItToTheWindows) {
  ASSERT_TRUE(write(Json::array({{{"id", "old"}, {"content", "c"}, {"status", "pending"}}})).ok());
  const ToolResult result = write(Json::array(
      {{{"content", "a"}, {"status", "in_progress"}, {"depends_on", {"x", 1, nullptr, "y"}}},
       {{"content", "b"}},
       {{"id", 7}, {"status", "done"}, {"extra", true}}}));
  ASSERT_TRUE(result.ok()) << result.text();
  EXPECT_EQ(result.text(), "Updated 3 todos.");
  EXPECT_EQ(rows(chat_id_), (std::vector<std::string>{"todo-1|a|in_progress|[\"x\",\"y\"]",
                                                      "todo-2|b|pending|[]", "todo-3||done|[]"}));
  const std::vector<testing::SentEvent> sent = events();
  // One event for each of the two writes; the second carries the filled-in values, not the input
  // as given, with its keys in alphabetical order.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].name, "agent:todos_updated");
  EXPECT_EQ(
      sent[1].payload,
      R"({"chat_id":")" + chat_id_ +
          R"(","todos":[{"content":"a","depends_on":["x","y"],"id":"todo-1","status":"in_progress"},)"
          R"({"content":"b","depends_on":[],"id":"todo-2","status":"pending"},)"
          R"({"content":"","depends_on":[],"id":"todo-3","status":"done"}]})");
}

TEST_F(TodoWrite, IdsTakenInOneCall) {
  ASSERT_TRUE(
      write(Json::array({{{"id", "a"}}, {{"id", "a"}}, {{"id", "todo-2"}}, {{"id", ""}}, "text"}))
          .ok());
  // The second "a" is the call's second id: todo-2; the given "todo-2" is then taken too.
  EXPECT_EQ(rows(chat_id_),
            (std::vector<std::string>{"a||pending|[]", "todo-2||pending|[]", "todo-3||pending|[]",
                                      "todo-4||pending|[]", "todo-5||pending|[]"}));
}

TEST_F(TodoWrite, TwoChatsBothHoldTodo1) {
  const std::string other =
      db::queries::create_chat(pool_, std::nullopt, std::nullopt, std::nullopt).id;
  ASSERT_TRUE(write(Json::array({{{"content", "first"}}})).ok());
  context_.chat_id = other;
  ASSERT_TRUE(write(Json::array({{{"content", "second"}}})).ok());
  EXPECT_EQ(rows(chat_id_), std::vector<std::string>{"todo-1|first|pending|[]"});
  EXPECT_EQ(rows(other), std::vector<std::string>{"todo-1|second|pending|[]"});
}

TEST_F(TodoWrite, EmptyListClearsIt) {
  ASSERT_TRUE(write(Json::array({{{"content", "x"}}})).ok());
  // An empty array is a valid list, so it clears the rows and still sends an event, unlike the
  // non-lists in the next test.
  EXPECT_EQ(write(Json::array()).text(), "Updated 0 todos.");
  EXPECT_TRUE(rows(chat_id_).empty());
  EXPECT_EQ(events().back().payload, R"({"chat_id":")" + chat_id_ + R"(","todos":[]})");
}

TEST_F(TodoWrite, TodosThatAreNotAListChangeNothing) {
  ASSERT_TRUE(write(Json::array({{{"content", "keep"}}})).ok());
  for (const Json& args : {Json::object(), Json{{"todos", "x"}}, Json{{"todos", Json::object()}}}) {
    const ToolResult result = run_tool(kTodoWriteTool, args);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.text(), "todos is required");
  }
  EXPECT_EQ(rows(chat_id_), std::vector<std::string>{"todo-1|keep|pending|[]"});
  // The one event belongs to the first write; the three refused calls sent none.
  EXPECT_EQ(events().size(), 1u);
}

TEST_F(TodoWrite, AFailedInsertKeepsTheOldListAndSendsNothing) {
  ASSERT_TRUE(write(Json::array({{{"content", "old one"}}, {{"content", "old two"}}})).ok());
  // A chat that does not exist fails its first insert on the foreign key.
  context_.chat_id = "no-such-chat";
  const ToolResult failed = write(Json::array({{{"content", "new"}}}));
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.text(),
            "Failed to insert todo: error returned from database: FOREIGN KEY constraint failed");
  // Back to the real chat, or the foreign key would refuse the first insert before the trigger is
  // reached.
  context_.chat_id = chat_id_;
  // Inside one call, the trigger below fails the second insert after the delete and the first.
  auto connection = db::testing::open_connection(pool_.file());
  // ABORT undoes only the statement that raised it. The delete and the insert of "fine" would
  // remain unless the tool rolls back its whole transaction, which the row check below proves.
  connection->execute(
      "CREATE TRIGGER refuse_bad BEFORE INSERT ON todos WHEN NEW.content = 'bad' BEGIN SELECT "
      "RAISE(ABORT, 'bad todo'); END");
  const ToolResult result = write(Json::array({{{"content", "fine"}}, {{"content", "bad"}}}));
  EXPECT_EQ(result.text(), "Failed to insert todo: error returned from database: bad todo");
  EXPECT_EQ(rows(chat_id_),
            (std::vector<std::string>{"todo-1|old one|pending|[]", "todo-2|old two|pending|[]"}));
  EXPECT_EQ(events().size(), 1u);
}

}  // namespace
}  // namespace quenlow::services::tools
