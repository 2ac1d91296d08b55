// Every command of the chat, agent-run, settings and session areas refuses a wrong argument kind
// with the dispatcher's text before its body runs, and names a missing chat in its own words.
#include <gtest/gtest.h>

#include "chat_fixture.h"

namespace quenlow::commands {
namespace {

struct Case {
  std::string command;
  std::string args;
  std::string answer;
};

std::string invalid(const std::string& key, const std::string& command, const std::string& why) {
  return "err invalid args `" + key + "` for command `" + command + "`: " + why;
}

std::string missing(const std::string& key, const std::string& command) {
  return invalid(key, command, "command " + command + " missing required key " + key);
}

class ChatArguments : public ChatFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(ChatArguments, AnswersAsTheRowSays) {
  EXPECT_EQ(invoke(GetParam().command, GetParam().args), GetParam().answer);
  EXPECT_TRUE(runs().empty());
  EXPECT_TRUE(compactions().empty());
}

const std::string kNumber = "invalid type: integer `1`, expected a string";
const std::string kNull = "invalid type: null, expected a string";
const std::string kNotBool = "invalid type: string \"yes\", expected a boolean";

INSTANTIATE_TEST_SUITE_P(
    Rows, ChatArguments,
    ::testing::Values(
        Case{"create_chat", R"({"model":1})", invalid("model", "create_chat", kNumber)},
        Case{"create_chat", R"({"model":"m","workDir":1})",
             invalid("workDir", "create_chat", kNumber)},
        Case{"get_chat_messages", "{}", missing("id", "get_chat_messages")},
        Case{"rename_chat", R"({"id":"c"})", missing("title", "rename_chat")},
        Case{"delete_chat", R"({"id":1})", invalid("id", "delete_chat", kNumber)},
        Case{"set_chat_pinned", R"({"id":"c","pinned":"yes"})",
             invalid("pinned", "set_chat_pinned", kNotBool)},
        Case{"set_chat_archived", R"({"id":"c","archived":1})",
             invalid("archived", "set_chat_archived",
                     "invalid type: integer `1`, expected a boolean")},
        Case{"set_chat_group", R"({"id":"c","groupName":1})",
             invalid("groupName", "set_chat_group", kNumber)},
        Case{"set_chat_agent", R"({"id":"c","agentId":null})",
             invalid("agentId", "set_chat_agent", kNull)},
        Case{"set_chat_work_dir", R"({"id":"c"})", missing("dir", "set_chat_work_dir")},
        Case{"export_chat", R"({"id":"c","path":1})", invalid("path", "export_chat", kNumber)},
        Case{"export_chat", R"({"id":"none","path":"/nonexistent/x.md"})", "err 对话不存在"},
        Case{"get_context_usage", R"({"chatId":"c","contextTokens":256000.0})",
             invalid("contextTokens", "get_context_usage",
                     "invalid type: floating point `256000.0`, expected u64")},
        Case{"get_context_usage", R"({"chatId":"c","contextTokens":-1})",
             invalid("contextTokens", "get_context_usage",
                     "invalid value: integer `-1`, expected u64")},
        Case{"get_context_usage", R"({"chatId":"none"})", "err 对话不存在"},
        Case{"compact_context", R"({"chatId":"c","model":1})",
             invalid("model", "compact_context", kNumber)},
        Case{"get_todos", R"({"chat_id":"c"})", missing("chatId", "get_todos")},
        Case{"get_agent_refs", R"({"chatId":1})", invalid("chatId", "get_agent_refs", kNumber)},
        Case{"get_artifacts", R"({"chatId":null})", invalid("chatId", "get_artifacts", kNull)},
        Case{"get_quest_state", R"({"chatId":1})", invalid("chatId", "get_quest_state", kNumber)},
        Case{"get_quest_state", R"({"chatId":"none"})", "err 对话不存在"},
        Case{"confirm_plan", R"({"chatId":"c","model":1})",
             invalid("model", "confirm_plan", kNumber)},
        Case{"confirm_plan", R"({"chatId":"none"})", "err 对话不存在"},
        Case{"send_message", R"({"chatId":"c"})", missing("content", "send_message")},
        Case{"send_message", R"({"chatId":"c","content":"x","quest":{}})",
             invalid("quest", "send_message", "missing field `specEnabled`")},
        Case{"send_message", R"({"chatId":"c","content":"x","quest":{"specEnabled":true}})",
             invalid("quest", "send_message", "missing field `goalEnabled`")},
        Case{"send_message",
             R"({"chatId":"c","content":"x","modelPrefs":{"contextTokens":128000.5}})",
             invalid("modelPrefs", "send_message",
                     "invalid type: floating point `128000.5`, expected u64")},
        Case{"send_message", R"({"chatId":"c","content":"x","images":"a"})",
             invalid("images", "send_message", "invalid type: string \"a\", expected a sequence")},
        Case{"run_agent_stream", R"({"chatId":"c","message":"m","permissionMode":1})",
             invalid("permissionMode", "run_agent_stream", kNumber)},
        Case{"set_setting", R"({"key":"k"})", missing("value", "set_setting")},
        Case{"fork_session", R"({"sessionId":1})", invalid("sessionId", "fork_session", kNumber)},
        Case{"resume_session", "{}", missing("sessionId", "resume_session")},
        Case{"list_sessions", R"({"workspaceDir":1})",
             invalid("workspaceDir", "list_sessions", kNumber)}),
    [](const ::testing::TestParamInfo<Case>& row) {
      return row.param.command + "_" + std::to_string(row.index);
    });

}  // namespace
}  // namespace quenlow::commands
