#include "commands/chat_state.h"

#include <gtest/gtest.h>

#include "chat_fixture.h"

namespace quenlow::commands {
namespace {

using ChatState = ChatFixture;

TEST_F(ChatState, TodosComeInInsertionOrderWithTheirListsParsed) {
  exec("INSERT INTO chats (id) VALUES ('c')");
  EXPECT_EQ(invoke("get_todos", R"({"chatId":"c"})"), R"(ok {"chat_id":"c","todos":[]})");
  // The ids 9, 1, 5, 7 are out of order, so an answer sorted by id would fail. The depends_on
  // texts cover the parser: blanks around JSON are accepted, an object is passed through as it is,
  // and both plain text and `[] x`, which has text after a valid value, fall back to an empty
  // list.
  exec(
      "INSERT INTO todos (id, chat_id, content, status, depends_on) VALUES "
      "('9', 'c', 'first', 'pending', ' [\"1\"] '), ('1', 'c', 'second', 'done', 'not json'), "
      "('5', 'c', 'third', 'in_progress', '{\"a\":1}'), ('7', 'c', 'fourth', 'x', '[] x')");
  EXPECT_EQ(invoke("get_todos", R"({"chatId":"c"})"),
            R"(ok {"chat_id":"c","todos":[)"
            R"({"content":"first","depends_on":["1"],"id":"9","status":"pending"},)"
            R"({"content":"second","depends_on":[],"id":"1","status":"done"},)"
            R"({"content":"third","depends_on":{"a":1},"id":"5","status":"in_progress"},)"
            R"({"content":"fourth","depends_on":[],"id":"7","status":"x"}]})");
}

TEST_F(ChatState, ReferencesAreNewestFirstThenByNameWithoutTheirTime) {
  exec("INSERT INTO chats (id) VALUES ('c')");
  // Rows 1 and 2 share a time, so the name decides between them: `a` precedes `b` although its id
  // is higher. Row 3 is a year newer and leads despite its name `z`.
  exec(
      "INSERT INTO agent_refs (id, chat_id, kind, name, created_at) VALUES "
      "('1', 'c', 'skill', 'b', '2001-01-01 00:00:00'), ('2', 'c', 'mcp', 'a', "
      "'2001-01-01 00:00:00'), ('3', 'c', 'skill', 'z', '2002-01-01 00:00:00')");
  EXPECT_EQ(invoke("get_agent_refs", R"({"chatId":"c"})"),
            R"(ok {"chat_id":"c","refs":[{"kind":"skill","name":"z"},{"kind":"mcp","name":"a"},)"
            R"({"kind":"skill","name":"b"}]})");
  // A chat that does not exist gives an empty list, not an error.
  EXPECT_EQ(invoke("get_agent_refs", R"({"chatId":"none"})"), R"(ok {"chat_id":"none","refs":[]})");
}

TEST_F(ChatState, ArtifactPathsResolveAgainstTheChatFolderTheBoundWorkspaceOrTheCurrentFolder) {
  const std::string cwd = chat::current_dir_or_empty().native();
  struct Row {
    std::string work_dir;  // SQL literal
    std::string setting;   // SQL literal or empty for none
    std::string base;      // what "out/a.txt" resolves against
  };
  // NULL and '' differ in work_dir: NULL falls through to the workspace_dir setting, while '' goes
  // to the current folder even when `/bound` is set. An empty setting counts as none. `/w` and
  // `/w/` must both give `/w/out/a.txt`, with a single slash.
  const std::vector<Row> rows = {
      {"'/w'", "'/bound'", "/w/"},     {"'/w/'", "", "/w/"},      {"''", "'/bound'", cwd + "/"},
      {"NULL", "'/bound'", "/bound/"}, {"NULL", "''", cwd + "/"}, {"NULL", "", cwd + "/"},
  };
  exec("INSERT INTO chats (id) VALUES ('c')");
  exec(
      "INSERT INTO artifacts (id, chat_id, path, kind, tool_name, created_at) VALUES "
      "('a1', 'c', 'out/a.txt', 'file', 'Write', '2001-01-01 00:00:00'), "
      "('a2', 'c', '/abs/b.txt', 'deliverable', NULL, '2001-01-01 00:00:00')");
  for (const Row& row : rows) {
    exec("UPDATE chats SET work_dir = " + row.work_dir);
    // Clears the setting of the previous row, which would otherwise decide the rows that have
    // none.
    exec("DELETE FROM app_settings");
    if (!row.setting.empty()) {
      exec("INSERT INTO app_settings (key, value) VALUES ('workspace_dir', " + row.setting + ")");
    }
    // The absolute path comes back unchanged in each row; only `out/a.txt` moves with the base.
    // Both artifacts have the same time, and a2 is expected first.
    EXPECT_EQ(
        invoke("get_artifacts", R"({"chatId":"c"})"),
        R"(ok {"artifacts":[)"
        R"({"abs_path":"/abs/b.txt","id":"a2","kind":"deliverable","path":"/abs/b.txt","tool_name":null},)"
        R"({"abs_path":")" +
            row.base +
            R"(out/a.txt","id":"a1","kind":"file","path":"out/a.txt","tool_name":"Write"}],)"
            R"("chat_id":"c"})")
        << row.work_dir << " " << row.setting;
  }
  EXPECT_EQ(invoke("get_artifacts", R"({"chatId":"none"})"),
            R"(ok {"artifacts":[],"chat_id":"none"})");
}

TEST_F(ChatState, QuestStateHasTheDefaultsAndTheReadablePlan) {
  exec("INSERT INTO chats (id) VALUES ('c')");
  EXPECT_EQ(invoke("get_quest_state", R"({"chatId":"c"})"),
            R"(ok {"chat_id":"c","workspace_mode":"chat","team_mode":"agent","spec_enabled":false,)"
            R"("goal_enabled":false,"goal_objective":null,"plan_status":"none","plan":null})");
  // A plan is readable only when the stored text is a JSON object whose `content` is a string.
  // Other JSON values, a number as content and broken JSON all answer null without failing the
  // command.
  const std::vector<std::pair<std::string, std::string>> plans = {
      {R"({"content":"计划"})", R"("计划")"}, {R"("text")", "null"}, {"3", "null"},
      {R"({"other":"x"})", "null"},           {"{broken", "null"},   {R"({"content":1})", "null"},
  };
  for (const auto& [stored, plan] : plans) {
    // Binding the stored text keeps its quotes out of the SQL.
    pool()
        .acquire()
        ->prepare("UPDATE chats SET plan_json = $1, plan_status = 'draft'")
        .bind("$1", stored)
        .run();
    const std::string answer = invoke("get_quest_state", R"({"chatId":"c"})");
    // `plan` is the last key, so the closing brace in the pattern makes sure that nothing follows
    // the plan's value.
    EXPECT_NE(answer.find(R"("plan_status":"draft","plan":)" + plan + "}"), std::string::npos)
        << stored << " " << answer;
  }
  // goal_enabled is left alone, which shows that the objective is reported even while the goal is
  // off.
  exec(
      "UPDATE chats SET workspace_mode = 'code', team_mode = 'experts', spec_enabled = 1, "
      "goal_objective = 'g', plan_json = NULL, plan_status = 'rejected'");
  EXPECT_EQ(
      invoke("get_quest_state", R"({"chatId":"c"})"),
      R"(ok {"chat_id":"c","workspace_mode":"code","team_mode":"experts","spec_enabled":true,)"
      R"("goal_enabled":false,"goal_objective":"g","plan_status":"rejected","plan":null})");
}

}  // namespace
}  // namespace quenlow::commands
