/*
 * Checks what the chat commands do to the rows of the database and what they answer. Each test
 * puts rows in with SQL, calls a command through invoke(), and then looks at the JSON answer, at
 * the tables through the sqlite3 shell, or at both. Reading the tables separately shows what was
 * really stored, beyond what the command claims. The tests cover creating and reusing chats,
 * listing, changing and deleting them, and reading messages whole or in pages.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <tuple>
#include <vector>

#include "chat_fixture.h"

namespace quenlow::commands {
namespace {

using Json = nlohmann::json;
using ChatRows = ChatFixture;

// A fixed time far in the past, so an updated_at set to the current time can never equal it.
constexpr const char* kOld = "2001-01-01 00:00:00";

// Removes the "ok " prefix and parses the rest. The check does not stop the test, so an "err "
// answer is first reported with its text, and the parser then throws on what is left of it.
Json ok_json(const std::string& answer) {
  EXPECT_EQ(answer.rfind("ok ", 0), 0U) << answer;
  return Json::parse(answer.substr(3));
}

TEST_F(ChatRows, CreateChatInsertsANewChatWithTheDefaults) {
  // An empty model is accepted and stored as it is; only a missing or null one is refused.
  const Json chat = ok_json(invoke("create_chat", R"({"model":""})"));
  EXPECT_EQ(chat["id"].get<std::string>().size(), 36U);
  EXPECT_EQ(chat["title"], "新对话");
  EXPECT_EQ(chat["mode"], "agent");
  EXPECT_EQ(chat["model"], "");
  EXPECT_EQ(chat["agent_id"], "builtin-xiaoq");
  EXPECT_EQ(chat["pinned"], false);
  EXPECT_EQ(chat["archived"], false);
  EXPECT_TRUE(chat["group_name"].is_null());
  EXPECT_TRUE(chat["work_dir"].is_null());
  // A new row gets the same time in both columns.
  EXPECT_EQ(chat["created_at"], chat["updated_at"]);
}

TEST_F(ChatRows, CreateChatHandsBackTheNewestEmptyChatAndInsertsNothing) {
  // Four candidates in rising order of updated_at. The two newest are ruled out, "used" by its
  // message and "archived" by its flag, so "newer" must be chosen over "older".
  exec(
      "INSERT INTO chats (id, title, model, agent_id, work_dir, updated_at) VALUES "
      "('older', 'a', 'm0', 'x', '/w', '2001-01-01 00:00:00'), "
      "('newer', 'b', 'm1', 'y', '/v', '2002-01-01 00:00:00'), "
      "('used', 'c', 'm2', 'z', NULL, '2003-01-01 00:00:00'), "
      "('archived', 'd', 'm3', 'z', NULL, '2004-01-01 00:00:00')");
  exec("UPDATE chats SET archived = 1 WHERE id = 'archived'");
  // Any message makes a chat used, even one from a tool with no parts.
  add_message("used", 0, "tool", "[]");

  // Without workDir and agentId, the reused chat keeps its own folder and agent, and its
  // updated_at does not move.
  Json chat = ok_json(invoke("create_chat", R"({"model":"other"})"));
  EXPECT_EQ(chat["id"], "newer");
  EXPECT_EQ(chat["title"], "b");
  EXPECT_EQ(chat["model"], "m1");  // the model is not applied
  EXPECT_EQ(chat["work_dir"], "/v");
  EXPECT_EQ(chat["agent_id"], "y");
  EXPECT_EQ(chat["updated_at"], "2002-01-01 00:00:00");

  // An empty folder is set, an empty agent is not.
  chat = ok_json(invoke("create_chat", R"({"model":"m","workDir":"","agentId":""})"));
  EXPECT_EQ(chat["work_dir"], "");
  EXPECT_EQ(chat["agent_id"], "y");
  // A null folder leaves the stored one alone, here the empty string set by the call before, while
  // an agent that is not empty replaces the old one.
  chat = ok_json(invoke("create_chat", R"({"model":"m","agentId":"a2","workDir":null})"));
  EXPECT_EQ(chat["work_dir"], "");
  EXPECT_EQ(chat["agent_id"], "a2");
  // Three calls were made and the table still holds the four rows inserted above.
  EXPECT_EQ(sqlite("SELECT COUNT(*) FROM chats;"), "4\n");
}

TEST_F(ChatRows, ChatsWithAMessageOrArchivedAreNeverReused) {
  // Neither chat can be reused, so the command has to insert one, and the count below rises from 2
  // to 3.
  exec("INSERT INTO chats (id, archived) VALUES ('used', 0), ('archived', 1)");
  add_message("used", 0, "assistant", "[]");
  const Json chat = ok_json(invoke("create_chat", R"({"model":"m","agentId":"","workDir":"/w"})"));
  EXPECT_NE(chat["id"], "used");
  EXPECT_NE(chat["id"], "archived");
  // On a new chat an empty agentId falls back to the default agent, just as an absent one does.
  EXPECT_EQ(chat["agent_id"], "builtin-xiaoq");
  EXPECT_EQ(chat["work_dir"], "/w");
  EXPECT_EQ(sqlite("SELECT COUNT(*) FROM chats;"), "3\n");
}

TEST_F(ChatRows, CreateChatWithoutAModelCreatesNothing) {
  EXPECT_EQ(invoke("create_chat", R"({"model":null})"),
            "err invalid args `model` for command `create_chat`: invalid type: null, expected a "
            "string");
  // The refusal comes before the insert, so no half-made chat is left.
  EXPECT_EQ(sqlite("SELECT COUNT(*) FROM chats;"), "0\n");
}

TEST_F(ChatRows, ListChatsPutsPinnedFirstThenTheNewestAndShowsArchivedOnes) {
  // The pinned chat has the oldest time and still comes first. The others follow by updated_at,
  // newest first, and the archived one is listed in its place by time.
  exec(
      "INSERT INTO chats (id, pinned, archived, updated_at) VALUES "
      "('old-pinned', 1, 0, '2000-01-01 00:00:00'), ('new', 0, 0, '2030-01-01 00:00:00'), "
      "('archived', 0, 1, '2020-01-01 00:00:00')");
  const Json chats = ok_json(invoke("list_chats", "{}"));
  ASSERT_EQ(chats.size(), 3U);
  EXPECT_EQ(chats[0]["id"], "old-pinned");
  EXPECT_EQ(chats[1]["id"], "new");
  EXPECT_EQ(chats[2]["id"], "archived");
}

TEST_F(ChatRows, OnlyRenameAndArchiveMoveUpdatedAt) {
  struct Case {
    std::string command;
    std::string args;
    bool moves;
    std::string column;  // the column and the value it then holds
    std::string value;
  };
  // The rows run in order on the same chat, so the second archive row undoes the first, and both
  // directions move the time. quote() is used for the folder because the shell prints an empty
  // string and NULL alike. The group " g " is stored with its spaces, so trimming only decides
  // whether a name is blank.
  const std::vector<Case> cases = {
      {"set_chat_pinned", R"({"id":"c","pinned":true})", false, "pinned", "1"},
      {"set_chat_archived", R"({"id":"c","archived":true})", true, "archived", "1"},
      {"set_chat_archived", R"({"id":"c","archived":false})", true, "archived", "0"},
      {"rename_chat", R"({"id":"c","title":""})", true, "title", ""},
      {"set_chat_agent", R"({"id":"c","agentId":"any"})", false, "agent_id", "any"},
      {"set_chat_work_dir", R"({"id":"c","dir":""})", false, "quote(work_dir)", "''"},
      {"set_chat_group", R"({"id":"c","groupName":" g "})", false, "group_name", " g "},
  };
  exec("INSERT INTO chats (id) VALUES ('c')");
  add_message("c", 0, "user", "[]");  // a chat with messages accepts every change
  for (const Case& c : cases) {
    // Reset before each command, otherwise the time moved by one row would still show in the next.
    exec(std::string("UPDATE chats SET updated_at = '") + kOld + "' WHERE id = 'c'");
    EXPECT_EQ(invoke(c.command, c.args), "ok null") << c.command;
    EXPECT_EQ(sqlite("SELECT " + c.column + " FROM chats WHERE id = 'c';"), c.value + "\n")
        << c.command;
    // SQL answers 1 while the column still holds the old time and 0 once it has moved, so a row
    // with moves set expects "0".
    EXPECT_EQ(sqlite("SELECT updated_at = '" + std::string(kOld) + "' FROM chats;"),
              c.moves ? "0\n" : "1\n")
        << c.command;
  }
}

TEST_F(ChatRows, AnEmptyOrWhiteSpaceGroupIsStoredAsNoGroup) {
  exec("INSERT INTO chats (id, group_name) VALUES ('c', 'g')");
  // Four ways to say no group: an empty name, white space only, null and no key at all. The white
  // space includes a full-width space, so a test for ASCII blanks alone would not pass.
  for (const char* args : {R"({"id":"c","groupName":""})", R"({"id":"c","groupName":" \t　"})",
                           R"({"id":"c","groupName":null})", R"({"id":"c"})"}) {
    // Puts a group back each time, so that every call has something to clear.
    exec("UPDATE chats SET group_name = 'g'");
    EXPECT_EQ(invoke("set_chat_group", args), "ok null") << args;
    EXPECT_EQ(sqlite("SELECT quote(group_name) FROM chats;"), "NULL\n") << args;
  }
}

// Every command that changes one chat says so when the id names none, and changes nothing;
// reading the messages of such an id answers an empty list.
TEST_F(ChatRows, UnknownIdsAreNamedByEveryCommandThatChangesAChat) {
  exec("INSERT INTO chats (id, title, updated_at) VALUES ('c', 't', '2001-01-01 00:00:00')");
  // A copy of the whole table as text. It is compared again at the end, so a command that reports
  // the unknown id but still touches the existing chat is caught.
  const std::string before = sqlite("SELECT * FROM chats;");
  for (const auto& [command, args] : std::vector<std::pair<std::string, std::string>>{
           {"rename_chat", R"({"id":"none","title":"t"})"},
           {"delete_chat", R"({"id":"none"})"},
           {"set_chat_pinned", R"({"id":"none","pinned":true})"},
           {"set_chat_archived", R"({"id":"none","archived":true})"},
           {"set_chat_group", R"({"id":"none","groupName":"g"})"},
           {"set_chat_group", R"({"id":"none"})"},
           {"set_chat_agent", R"({"id":"none","agentId":"a"})"},
           {"set_chat_work_dir", R"({"id":"none","dir":"/w"})"},
       }) {
    EXPECT_EQ(invoke(command, args), "err 对话不存在") << command << " " << args;
  }
  EXPECT_EQ(invoke("get_chat_messages", R"({"id":"none"})"), "ok []");
  EXPECT_EQ(sqlite("SELECT * FROM chats;"), before);
}

TEST_F(ChatRows, DeleteChatCascadesButKeepsToolPermissionsAndScheduledTasks) {
  // The second chat and its message must survive, which shows that the delete is limited to the
  // given id.
  exec("INSERT INTO chats (id) VALUES ('c'), ('other')");
  add_message("c", 0, "user", "[]");
  add_message("other", 0, "user", "[]");
  exec("INSERT INTO todos (id, chat_id, content) VALUES ('1', 'c', 't')");
  exec("INSERT INTO artifacts (id, chat_id, path) VALUES ('a', 'c', 'f.txt')");
  exec("INSERT INTO agent_refs (id, chat_id, kind, name) VALUES ('r', 'c', 'skill', 's')");
  exec("INSERT INTO sessions (id, chat_id) VALUES ('s', 'c')");
  exec("INSERT INTO sub_chats (id, chat_id) VALUES ('sc', 'c')");
  // Permissions and scheduled tasks also name the chat, but their rows must remain after it is
  // gone.
  exec(
      "INSERT INTO tool_permissions (id, chat_id, tool_name, decision) VALUES "
      "('p', 'c', 'Bash', 'allow')");
  exec("INSERT INTO scheduled_tasks (id, chat_id) VALUES ('t', 'c')");

  EXPECT_EQ(invoke("delete_chat", R"({"id":"c"})"), "ok null");
  // The counts read in order: one chat and one message, both belonging to "other", then nothing in
  // the five tables that are cleared, then the permission and the task that stay.
  EXPECT_EQ(sqlite("SELECT (SELECT COUNT(*) FROM chats), (SELECT COUNT(*) FROM messages), "
                   "(SELECT COUNT(*) FROM todos), (SELECT COUNT(*) FROM artifacts), "
                   "(SELECT COUNT(*) FROM agent_refs), (SELECT COUNT(*) FROM sessions), "
                   "(SELECT COUNT(*) FROM sub_chats), (SELECT COUNT(*) FROM tool_permissions), "
                   "(SELECT COUNT(*) FROM scheduled_tasks);"),
            "1|1|0|0|0|0|0|1|1\n");
  // The row is already gone, so a second delete reports an unknown chat instead of succeeding
  // quietly.
  EXPECT_EQ(invoke("delete_chat", R"({"id":"c"})"), "err 对话不存在");
}

TEST_F(ChatRows, GetChatMessagesAnswersTheRowsBySequenceAsStored) {
  exec("INSERT INTO chats (id) VALUES ('c')");
  // Inserted as 2, 0, 1 to show that the answer is sorted by sequence and not by the order of
  // storage.
  add_message("c", 2, "tool", R"([{"type":"text","text":"t"}])");
  add_message("c", 0, "user", R"([{"type":"text","text":"q"}])");
  add_message("c", 1, "assistant", "not json");
  const Json messages = ok_json(invoke("get_chat_messages", R"({"id":"c"})"));
  ASSERT_EQ(messages.size(), 3U);
  EXPECT_EQ(messages[0]["role"], "user");
  // The parts come back as the stored string, not as nested JSON, which is why the broken text of
  // the next message can be returned unchanged.
  EXPECT_EQ(messages[0]["parts"], R"([{"type":"text","text":"q"}])");
  EXPECT_EQ(messages[1]["parts"], "not json");
  EXPECT_EQ(messages[2]["sequence"], 2);
}

// The sequences of the messages an answer holds, in its order.
std::vector<int> sequences_of(const Json& messages) {
  std::vector<int> out;
  for (const Json& message : messages) out.push_back(message["sequence"].get<int>());
  return out;
}

TEST_F(ChatRows, GetChatMessagesReadsAPageFromTheEndOrBelowASequence) {
  exec("INSERT INTO chats (id) VALUES ('c'), ('other')");
  // Stored out of order and with gaps: pages go by sequence, not by position.
  for (int sequence : {12, 0, 4, 1, 20, 7, 2, 11, 8, 10}) {
    add_message("c", sequence, "user", R"([{"type":"text","text":"m"}])");
  }
  // Sequences 3 and 30 belong to the other chat. Either would turn up in the pages below if a
  // query forgot to filter by chat.
  for (int sequence : {3, 30}) add_message("other", sequence, "user", "[]");
  const std::vector<int> all = {0, 1, 2, 4, 7, 8, 10, 11, 12, 20};
  // A limit takes the highest sequences but still answers them in rising order: limit 3 gives 11,
  // 12, 20. beforeSequence is an exclusive bound and need not exist: 8 leaves out the message at
  // 8, and 9 with limit 2 gives 7, 8. The bound applies before the limit, so 7 with limit 2 gives
  // 2, 4. A null counts as not given, and a bound at or below the first sequence gives an empty
  // page, not an error.
  const std::tuple<const char*, std::vector<int>> cases[] = {
      {R"({"id":"c"})", all},
      {R"({"id":"c","limit":null,"beforeSequence":null})", all},
      {R"({"id":"c","limit":3})", {11, 12, 20}},
      {R"({"id":"c","limit":1})", {20}},
      {R"({"id":"c","limit":10})", all},
      {R"({"id":"c","limit":50})", all},
      {R"({"id":"c","beforeSequence":8})", {0, 1, 2, 4, 7}},
      {R"({"id":"c","beforeSequence":9,"limit":2})", {7, 8}},
      {R"({"id":"c","limit":2,"beforeSequence":7})", {2, 4}},
      {R"({"id":"c","limit":5,"beforeSequence":2})", {0, 1}},
      {R"({"id":"c","beforeSequence":0})", {}},
      {R"({"id":"c","beforeSequence":-5,"limit":3})", {}},
      {R"({"id":"c","beforeSequence":1000,"limit":2})", {12, 20}},
      {R"({"id":"none","limit":2})", {}},
  };
  for (const auto& [args, expected] : cases) {
    EXPECT_EQ(sequences_of(ok_json(invoke("get_chat_messages", args))), expected) << args;
  }
  // A page holds whole rows, as the whole chat does.
  const Json page = ok_json(invoke("get_chat_messages", R"({"id":"c","limit":1})"));
  const Json whole = ok_json(invoke("get_chat_messages", R"({"id":"c"})"));
  // A page of one must equal the last message of the full list in every field.
  EXPECT_EQ(page[0], whole.back());
}

TEST_F(ChatRows, GetChatMessagesRefusesALimitThatIsNoPositiveInteger) {
  exec("INSERT INTO chats (id) VALUES ('c')");
  add_message("c", 0, "user", "[]");
  // Zero fits the unsigned type and is refused by a separate rule with its own text, while -1
  // already fails as u32. beforeSequence is signed, so it refuses a string but accepts a negative
  // number.
  const std::tuple<const char*, const char*> cases[] = {
      {R"({"id":"c","limit":0})",
       "err invalid args `limit` for command `get_chat_messages`: invalid value: integer `0`, "
       "expected a positive integer"},
      {R"({"id":"c","limit":-1})",
       "err invalid args `limit` for command `get_chat_messages`: invalid value: integer `-1`, "
       "expected u32"},
      {R"({"id":"c","limit":"5"})",
       "err invalid args `limit` for command `get_chat_messages`: invalid type: string \"5\", "
       "expected u32"},
      {R"({"id":"c","limit":2.5})",
       "err invalid args `limit` for command `get_chat_messages`: invalid type: floating point "
       "`2.5`, expected u32"},
      {R"({"id":"c","beforeSequence":"3"})",
       "err invalid args `beforeSequence` for command `get_chat_messages`: invalid type: string "
       "\"3\", expected i64"},
  };
  for (const auto& [args, expected] : cases) {
    EXPECT_EQ(invoke("get_chat_messages", args), expected) << args;
  }
}

TEST_F(ChatRows, ADatabaseErrorIsTheAnswer) {
  // Dropping the table makes each query on it fail, so the answer must carry the database's own
  // words.
  exec("DROP TABLE messages");
  EXPECT_EQ(invoke("get_chat_messages", R"({"id":"c"})"),
            "err error returned from database: no such table: messages");
  // The paged read must report the failure in the same way as the full one.
  EXPECT_EQ(invoke("get_chat_messages", R"({"id":"c","limit":5,"beforeSequence":3})"),
            "err error returned from database: no such table: messages");
  // Creating a chat fails as well, because the search for an empty chat to reuse has to look at
  // the messages.
  EXPECT_EQ(invoke("create_chat", R"({"model":"m"})"),
            "err error returned from database: no such table: messages");
}

}  // namespace
}  // namespace quenlow::commands
