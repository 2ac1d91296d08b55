// Every command of the chat, agent-run, settings and session areas refuses a wrong argument kind
// with the dispatcher's text before its body runs, and names a missing chat in its own words.
#include <gtest/gtest.h>

#include "chat_fixture.h"

namespace quenlow::commands {
namespace {

// One row of the table. The command and args go to invoke() unchanged, and answer is the whole
// text expected back, including its leading "err ". Because args is raw JSON text, a row can leave
// a key out, spell it differently or give it a value of the wrong kind.
struct ArgumentCase {
  std::string command;
  std::string args;
  std::string answer;
};

// Builds the dispatcher's refusal around a reason. For example invalid("id", "delete_chat",
// kNumber) gives "err invalid args `id` for command `delete_chat`: invalid type: integer `1`,
// expected a string". The answers are compared exactly, so a change to this wording changes what
// the rows built on it expect.
std::string invalid(const std::string& key, const std::string& command, const std::string& why) {
  return "err invalid args `" + key + "` for command `" + command + "`: " + why;
}

// An absent key is reported through the same refusal, so the command and the key each appear
// twice: for "title" and "rename_chat" the reason part reads "command rename_chat missing required
// key title".
std::string missing(const std::string& key, const std::string& command) {
  return invalid(key, command, "command " + command + " missing required key " + key);
}

// GoogleTest builds a fresh fixture for every row, so the recorded runs and compactions start
// empty and one row cannot affect the next.
class ChatArguments : public ChatFixture, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(ChatArguments, AnswersAsTheRowSays) {
  EXPECT_EQ(invoke(GetParam().command, GetParam().args), GetParam().answer);
  // The right text alone is not enough: if the command had reached the runner before answering,
  // the recorder would hold an entry and the row would fail here.
  EXPECT_TRUE(runs().empty());
  EXPECT_TRUE(compactions().empty());
}

// The refusal quotes the offending value, so this text fits only rows whose wrong value is exactly
// 1. Another number in a row needs its own text.
const std::string kNumber = "invalid type: integer `1`, expected a string";
// An explicit null for a required string is a wrong type, not an absent key. That is why agentId
// given as null expects this text, while a key left out expects missing().
const std::string kNull = "invalid type: null, expected a string";
const std::string kNotBool = "invalid type: string \"yes\", expected a boolean";

// No row's test inserts a chat, so "c" names none, just like "none". A row with a bad argument and
// the id "c" still expects the argument's refusal, which shows that arguments are checked before
// the chat is looked up. Keys are matched as spelled: get_todos given chat_id reports chatId as
// missing. An unsigned integer refuses 256000.0 although it is whole, and an incomplete quest
// names specEnabled first and goalEnabled once that is present.
INSTANTIATE_TEST_SUITE_P(
    Rows, ChatArguments,
    ::testing::Values(
        ArgumentCase{"create_chat", R"({"model":1})", invalid("model", "create_chat", kNumber)},
        ArgumentCase{"create_chat", R"({"model":"m","workDir":1})",
                     invalid("workDir", "create_chat", kNumber)},
        ArgumentCase{"get_chat_messages", "{}", missing("id", "get_chat_messages")},
        ArgumentCase{"rename_chat", R"({"id":"c"})", missing("title", "rename_chat")},
        ArgumentCase{"delete_chat", R"({"id":1})", invalid("id", "delete_chat", kNumber)},
        ArgumentCase{"set_chat_pinned", R"({"id":"c","pinned":"yes"})",
                     invalid("pinned", "set_chat_pinned", kNotBool)},
        ArgumentCase{"set_chat_archived", R"({"id":"c","archived":1})",
                     invalid("archived", "set_chat_archived",
                             "invalid type: integer `1`, expected a boolean")},
        ArgumentCase{"set_chat_group", R"({"id":"c","groupName":1})",
                     invalid("groupName", "set_chat_group", kNumber)},
        ArgumentCase{"set_chat_agent", R"({"id":"c","agentId":null})",
                     invalid("agentId", "set_chat_agent", kNull)},
        ArgumentCase{"set_chat_work_dir", R"({"id":"c"})", missing("dir", "set_chat_work_dir")},
        ArgumentCase{"export_chat", R"({"id":"c","path":1})",
                     invalid("path", "export_chat", kNumber)},
        ArgumentCase{"export_chat", R"({"id":"none","path":"/nonexistent/x.md"})",
                     "err 对话不存在"},
        ArgumentCase{"get_context_usage", R"({"chatId":"c","contextTokens":256000.0})",
                     invalid("contextTokens", "get_context_usage",
                             "invalid type: floating point `256000.0`, expected u64")},
        ArgumentCase{"get_context_usage", R"({"chatId":"c","contextTokens":-1})",
                     invalid("contextTokens", "get_context_usage",
                             "invalid value: integer `-1`, expected u64")},
        ArgumentCase{"get_context_usage", R"({"chatId":"none"})", "err 对话不存在"},
        ArgumentCase{"compact_context", R"({"chatId":"c","model":1})",
                     invalid("model", "compact_context", kNumber)},
        ArgumentCase{"get_todos", R"({"chat_id":"c"})", missing("chatId", "get_todos")},
        ArgumentCase{"get_agent_refs", R"({"chatId":1})",
                     invalid("chatId", "get_agent_refs", kNumber)},
        ArgumentCase{"get_artifacts", R"({"chatId":null})",
                     invalid("chatId", "get_artifacts", kNull)},
        ArgumentCase{"get_quest_state", R"({"chatId":1})",
                     invalid("chatId", "get_quest_state", kNumber)},
        ArgumentCase{"get_quest_state", R"({"chatId":"none"})", "err 对话不存在"},
        ArgumentCase{"confirm_plan", R"({"chatId":"c","model":1})",
                     invalid("model", "confirm_plan", kNumber)},
        ArgumentCase{"confirm_plan", R"({"chatId":"none"})", "err 对话不存在"},
        ArgumentCase{"send_message", R"({"chatId":"c"})", missing("content", "send_message")},
        ArgumentCase{"send_message", R"({"chatId":"c","content":"x","quest":{}})",
                     invalid("quest", "send_message", "missing field `specEnabled`")},
        ArgumentCase{"send_message", R"({"chatId":"c","content":"x","quest":{"specEnabled":true}})",
                     invalid("quest", "send_message", "missing field `goalEnabled`")},
        ArgumentCase{"send_message",
                     R"({"chatId":"c","content":"x","modelPrefs":{"contextTokens":128000.5}})",
                     invalid("modelPrefs", "send_message",
                             "invalid type: floating point `128000.5`, expected u64")},
        ArgumentCase{
            "send_message", R"({"chatId":"c","content":"x","images":"a"})",
            invalid("images", "send_message", "invalid type: string \"a\", expected a sequence")},
        ArgumentCase{"run_agent_stream", R"({"chatId":"c","message":"m","permissionMode":1})",
                     invalid("permissionMode", "run_agent_stream", kNumber)},
        ArgumentCase{"set_setting", R"({"key":"k"})", missing("value", "set_setting")},
        ArgumentCase{"fork_session", R"({"sessionId":1})",
                     invalid("sessionId", "fork_session", kNumber)},
        ArgumentCase{"resume_session", "{}", missing("sessionId", "resume_session")},
        ArgumentCase{"list_sessions", R"({"workspaceDir":1})",
                     invalid("workspaceDir", "list_sessions", kNumber)}),
    [](const ::testing::TestParamInfo<ArgumentCase>& row) {
      // The index keeps the names unique, which GoogleTest requires, because several commands have
      // more than one row: the first two become create_chat_0 and create_chat_1.
      return row.param.command + "_" + std::to_string(row.index);
    });

}  // namespace
}  // namespace quenlow::commands
