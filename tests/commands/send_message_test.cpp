/*
 * Sends messages through the dispatcher and checks what reaches the agent run, what the chat row
 * keeps and what the caller is told. The fixture records runs and compactions in place of a model.
 * A send combines its arguments, the chat's row and app_settings into run options, stores the
 * chat's modes, and then starts either a run or, for "/compact", a compaction. A table of rows
 * covers the options one by one, and the single tests after it cover refusals, stored goals, the
 * trace and run_agent_stream.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "chat_fixture.h"

namespace quenlow::commands {
namespace {

using services::agent::AgentRunInput;
using Fields = std::map<std::string, std::string>;

// The quotes keep an empty text, shown as "", apart from an absent one, shown as none.
std::string text_of(const std::optional<std::string>& text) {
  return text ? "\"" + *text + "\"" : "none";
}
template <class N>
std::string number_of(const std::optional<N>& number) {
  // Absent and zero stay apart as "none" and "0". Floating-point values get six decimals, so a
  // temperature of 1 reads "1.000000".
  return number ? std::to_string(*number) : "none";
}

// Every option a run was settled with, as text.
Fields fields_of(const AgentRunInput& input) {
  const auto& o = input.options;
  // Turning each option into text lets a row name just the fields it cares about and lets a
  // failure print them. "tools" is on only when both tools and parallel calls are enabled.
  return {
      {"chat", input.chat_id},
      {"message", input.message},
      {"images", input.images ? std::to_string(input.images->size()) : "none"},
      {"folder", input.workspace_dir.native()},
      {"model", o.model},
      {"context_window", number_of(o.context_window)},
      {"temperature", number_of(o.temperature)},
      {"workspace_mode", o.workspace_mode},
      {"team_mode", o.team_mode},
      {"plan_status", o.plan_status},
      {"plan", text_of(o.confirmed_plan)},
      {"spec", o.spec_enabled ? "on" : "off"},
      {"goal", o.goal_enabled ? "on" : "off"},
      {"goal_objective", text_of(o.goal_objective)},
      {"goal_max_turns", std::to_string(o.goal_max_turns)},
      {"max_turns", std::to_string(o.max_turns)},
      {"thinking_budget", number_of(o.thinking_budget)},
      {"poster_type", o.poster_type},
      {"image_type", o.image_type},
      {"image_model", o.image_model},
      {"video", o.video_sub_mode + "/" + o.video_model},
      {"music", o.music_sub_mode + "/" + o.music_model},
      {"agent_id", o.agent_id},
      {"stream", o.stream ? "on" : "off"},
      {"multimodal", o.multimodal ? "on" : "off"},
      {"permission", std::string(services::permission::to_string(o.permission_mode))},
      {"system_prompt", o.system_prompt},
      {"tools", o.tools_enabled && o.parallel_tool_calls ? "on" : "off"},
  };
}

// One case of the table: what is stored, what is sent, and what the run must look like.
struct Row {
  // Becomes part of the test's name, so it must be unique and hold only letters and digits.
  std::string name;
  // Stored values are read strictly: a permission_mode of "yolo" gives BypassPermissions, while
  // "Plan" with a capital is not recognised and gives Default.
  Fields settings;   // app_settings rows
  // A stored plan reaches the run only when it is confirmed and the mode is code. The "content" of
  // a JSON object is then taken, and a text that is no object, such as step one, is passed whole.
  // The plan status is passed on in any case.
  std::string chat;  // SQL assignments for the chat 'c' ("" leaves its defaults)
  // Thinking levels turn into budgets: low gives 4096, high 16384, and a missing or unknown level
  // such as "High" gives 8192. With thinking switched off there is no budget, whatever the level
  // says. Spec and goal switches count only in code mode.
  std::string args;  // the arguments besides chatId and content
  Fields expected;   // fields of the recorded run
};

class SendMessageOptions : public ChatFixture, public ::testing::WithParamInterface<Row> {};

TEST_P(SendMessageOptions, RecordedRunOptions) {
  const Row& row = GetParam();
  for (const auto& [key, value] : row.settings) {
    // The values are pasted between single quotes, so a row's settings must not contain one.
    exec("INSERT INTO app_settings (key, value) VALUES ('" + key + "', '" + value + "')");
  }
  exec("INSERT INTO chats (id) VALUES ('c')");
  // Needs no WHERE, because 'c' is the only chat in the table.
  if (!row.chat.empty()) exec("UPDATE chats SET " + row.chat);
  // The comma is added only when there are further arguments, since a trailing one would not be
  // valid JSON.
  const std::string args =
      R"({"chatId":"c","content":"do it")" + (row.args.empty() ? "" : "," + row.args) + "}";
  ASSERT_EQ(invoke("send_message", args), "ok null");
  // Has to stop the test on failure, because the next line reads the first run.
  ASSERT_EQ(runs().size(), 1U);
  const Fields got = fields_of(runs()[0]);
  // Fields a row leaves out are not compared. A misspelled field name makes at() throw instead of
  // passing unnoticed.
  for (const auto& [field, value] : row.expected) EXPECT_EQ(got.at(field), value) << field;
}

// The folder of a run when neither the chat nor workspace_dir names one. A chat whose work_dir is
// an empty text gets this folder too, even with workspace_dir set to /bound, while a chat without
// a work_dir gets /bound.
const std::string kCwd = std::filesystem::current_path().native();

// The model comes from the argument, then from default_model, then from the built-in name. An
// empty argument with no setting falls through to the built-in name, but an empty stored setting
// is used as it is. For goal_max_turns "+35" reads as 35 and "0" stays 0, while " 35", "-1", a
// lone "+" and 18446744073709551616, one more than 64 unsigned bits can hold, fall back to 20.
INSTANTIATE_TEST_SUITE_P(
    Rows, SendMessageOptions,
    ::testing::Values(
        Row{"Defaults",
            {},
            "",
            "",
            {{"chat", "c"},
             {"message", "do it"},
             {"images", "none"},
             {"folder", kCwd},
             {"model", "deepseek-v4-flash"},
             {"context_window", "256000"},
             {"temperature", "none"},
             {"workspace_mode", "chat"},
             {"team_mode", "agent"},
             {"plan_status", "none"},
             {"plan", "none"},
             {"spec", "off"},
             {"goal", "off"},
             {"goal_objective", "none"},
             {"goal_max_turns", "20"},
             {"max_turns", "150"},
             {"thinking_budget", "none"},
             {"poster_type", ""},
             {"image_type", ""},
             {"image_model", ""},
             {"video", "single/"},
             {"music", "vocal/"},
             {"agent_id", ""},
             {"stream", "on"},
             {"multimodal", "on"},
             {"permission", "Default"},
             {"system_prompt", ""},
             {"tools", "on"}}},
        Row{"EmptyModelWithoutSettingFallsBack",
            {},
            "",
            R"("model":"")",
            {{"model", "deepseek-v4-flash"}}},
        Row{"EmptyStoredDefaultModelIsUsed",
            {{"default_model", ""}},
            "",
            R"("model":null)",
            {{"model", ""}}},
        Row{"TheArgumentModelWins",
            {{"default_model", "m1"}},
            "",
            R"("model":"m2")",
            {{"model", "m2"}}},
        Row{"GoalMaxTurnsPlus", {{"goal_max_turns", "+35"}}, "", "", {{"goal_max_turns", "35"}}},
        Row{"GoalMaxTurnsLeadingSpace",
            {{"goal_max_turns", " 35"}},
            "",
            "",
            {{"goal_max_turns", "20"}}},
        Row{"GoalMaxTurnsZero", {{"goal_max_turns", "0"}}, "", "", {{"goal_max_turns", "0"}}},
        Row{"GoalMaxTurnsNegative", {{"goal_max_turns", "-1"}}, "", "", {{"goal_max_turns", "20"}}},
        Row{"GoalMaxTurnsLoneSign", {{"goal_max_turns", "+"}}, "", "", {{"goal_max_turns", "20"}}},
        Row{"GoalMaxTurnsOverflow",
            {{"goal_max_turns", "18446744073709551616"}},
            "",
            "",
            {{"goal_max_turns", "20"}}},
        Row{"ThinkingWithoutLevel",
            {},
            "",
            R"("modelPrefs":{"thinkingEnabled":true})",
            {{"thinking_budget", "8192"}}},
        Row{"ThinkingLow",
            {},
            "",
            R"("modelPrefs":{"thinkingEnabled":true,"thinkingLevel":"low"})",
            {{"thinking_budget", "4096"}}},
        Row{"ThinkingHigh",
            {},
            "",
            R"("modelPrefs":{"thinkingEnabled":true,"thinkingLevel":"high"})",
            {{"thinking_budget", "16384"}}},
        Row{"ThinkingCapitalHigh",
            {},
            "",
            R"("modelPrefs":{"thinkingEnabled":true,"thinkingLevel":"High"})",
            {{"thinking_budget", "8192"}}},
        Row{"ThinkingOff",
            {},
            "",
            R"("modelPrefs":{"thinkingEnabled":false,"thinkingLevel":"high"})",
            {{"thinking_budget", "none"}}},
        Row{"ContextTokensZeroIsAWindowOfZero",
            {},
            "",
            R"("modelPrefs":{"contextTokens":0})",
            {{"context_window", "0"}}},
        Row{"PreferencesPassedOn",
            {},
            "",
            R"("modelPrefs":{"streaming":false,"multimodal":false,"temperature":1,"contextTokens":128000})",
            {{"stream", "off"},
             {"multimodal", "off"},
             {"temperature", "1.000000"},
             {"context_window", "128000"}}},
        Row{"PermissionModeSetting",
            {{"permission_mode", "yolo"}},
            "",
            "",
            {{"permission", "BypassPermissions"}}},
        Row{"PermissionModeOtherCase",
            {{"permission_mode", "Plan"}},
            "",
            "",
            {{"permission", "Default"}}},
        Row{"ConfirmedPlanInCode",
            {},
            R"(plan_json = '{"content":"p"}', plan_status = 'confirmed')",
            R"("mode":"code")",
            {{"plan", R"("p")"}, {"plan_status", "confirmed"}}},
        Row{"ConfirmedPlanThatIsNoObjectIsSentWhole",
            {},
            R"(plan_json = 'step one', plan_status = 'confirmed')",
            R"("mode":"code")",
            {{"plan", R"("step one")"}}},
        Row{"ConfirmedPlanOutsideCode",
            {},
            R"(plan_json = '{"content":"p"}', plan_status = 'confirmed')",
            R"("mode":"quest")",
            {{"plan", "none"}, {"plan_status", "confirmed"}}},
        Row{"DraftPlanInCode",
            {},
            R"(plan_json = '{"content":"p"}', plan_status = 'draft')",
            R"("mode":"code")",
            {{"plan", "none"}, {"plan_status", "draft"}}},
        Row{"EmptyStoredPlanStatusStays", {}, "plan_status = ''", "", {{"plan_status", ""}}},
        Row{"AChatWithoutFolderRunsInTheBoundOne",
            {{"workspace_dir", "/bound"}},
            "",
            "",
            {{"agent_id", ""}, {"plan_status", "none"}, {"folder", "/bound"}}},
        Row{"EmptyChatFolderIsTheCurrentFolder",
            {{"workspace_dir", "/bound"}},
            "work_dir = ''",
            "",
            {{"folder", kCwd}}},
        Row{"ChatFolderWins",
            {{"workspace_dir", "/bound"}},
            "work_dir = '/mine'",
            "",
            {{"folder", "/mine"}}},
        Row{"StoredModesAreKept",
            {},
            "workspace_mode = 'code', spec_enabled = 1, goal_enabled = 1",
            "",
            {{"workspace_mode", "code"},
             {"spec", "on"},
             {"goal", "on"},
             {"goal_objective", R"("do it")"}}},
        Row{"SwitchesOnlyInCode",
            {},
            "",
            R"("mode":"image","quest":{"specEnabled":true,"goalEnabled":true})",
            {{"spec", "off"}, {"goal", "off"}, {"goal_objective", "none"}}},
        Row{"ExpertsOutsideCodeRunAsAgent",
            {},
            "",
            R"("mode":"chat","quest":{"specEnabled":false,"goalEnabled":false,"teamMode":"experts"})",
            {{"team_mode", "agent"}}},
        Row{"MediaOptions",
            {},
            "",
            R"("posterType":"p","imageType":"i","imageModel":"im","musicModel":"ignored",)"
            R"("quest":{"specEnabled":false,"goalEnabled":false,"videoSubMode":"movie",)"
            R"("videoModel":"vm","musicSubMode":"","musicModel":"mm"},"images":[{"data":"x"}])",
            {{"poster_type", "p"},
             {"image_type", "i"},
             {"image_model", "im"},
             {"video", "movie/vm"},
             {"music", "vocal/mm"},
             {"images", "1"}}},
        Row{"StoredObjectiveWins",
            {},
            "goal_objective = 'old'",
            R"("mode":"code","quest":{"specEnabled":false,"goalEnabled":true})",
            {{"goal", "on"}, {"goal_objective", R"("old")"}}}),
    [](const ::testing::TestParamInfo<Row>& info_row) { return info_row.param.name; });

using SendMessage = ChatFixture;

// The expert mode is locked only once the chat has messages. While it is empty, the same send may
// still change the mode.
TEST_F(SendMessage, AnExpertChatWithMessagesCannotLeaveItsMode) {
  // The old updated_at makes a write that merely refreshes the date show up when the rows are
  // compared.
  exec(
      "INSERT INTO chats (id, workspace_mode, team_mode, updated_at) VALUES "
      "('c', 'code', 'experts', '2001-01-01 00:00:00')");
  add_message("c", 0, "user", "[]");
  // Takes the whole row, so the refusal is known to leave every column alone and not just the two
  // modes.
  const std::string before = sqlite("SELECT * FROM chats;");
  EXPECT_EQ(invoke("send_message", R"({"chatId":"c","content":"x","mode":"chat"})"),
            "err 专家团模式下无法直接切换到其他模式，请新建会话");
  EXPECT_EQ(sqlite("SELECT * FROM chats;"), before);
  EXPECT_TRUE(runs().empty());

  // With the messages gone the switch is accepted. Leaving code mode also drops the expert team,
  // so both the row and the run show agent.
  exec("DELETE FROM messages");
  EXPECT_EQ(invoke("send_message", R"({"chatId":"c","content":"x","mode":"chat"})"), "ok null");
  EXPECT_EQ(sqlite("SELECT workspace_mode, team_mode, updated_at > '2001' FROM chats;"),
            "chat|agent|1\n");
  ASSERT_EQ(runs().size(), 1U);
  EXPECT_EQ(runs()[0].options.team_mode, "agent");
}

// The stored goal flag and the one given to the run can differ: with both switches on, the chat
// keeps goal 0 while the run still gets both.
TEST_F(SendMessage, TheChatStoresGoalOffWhilePlanFirstIsOnAndTheObjectiveOnce) {
  exec("INSERT INTO chats (id) VALUES ('c')");
  const std::string args =
      R"({"chatId":"c","content":"build it","mode":"code","quest":{"specEnabled":true,"goalEnabled":true}})";
  EXPECT_EQ(invoke("send_message", args), "ok null");
  // The objective is the text of this first goal send, stored although the goal flag itself is
  // kept off.
  EXPECT_EQ(sqlite("SELECT workspace_mode, team_mode, spec_enabled, goal_enabled, goal_objective "
                   "FROM chats;"),
            "code|agent|1|0|build it\n");
  EXPECT_TRUE(runs()[0].options.spec_enabled);
  EXPECT_TRUE(runs()[0].options.goal_enabled);
  EXPECT_EQ(
      invoke(
          "send_message",
          R"({"chatId":"c","content":"again","mode":"code","quest":{"specEnabled":false,"goalEnabled":true}})"),
      "ok null");
  // With spec off the goal flag is stored as 1. The objective stays "build it", since "again" does
  // not replace an objective that is already there.
  EXPECT_EQ(sqlite("SELECT goal_enabled, goal_objective FROM chats;"), "1|build it\n");
}

// A refused write of the chat's modes or of its goal fails the send with the database's text
// before any run: a run with modes the chat does not keep would mislead the next send.
TEST_F(SendMessage, AModeOrGoalTheChatCannotKeepFailsTheSend) {
  exec("INSERT INTO chats (id) VALUES ('c')");
  // RAISE(ABORT) makes the update fail with the given text, which stands in for a write the
  // database refuses.
  exec(
      "CREATE TRIGGER refuse_modes BEFORE UPDATE OF workspace_mode ON chats "
      "BEGIN SELECT RAISE(ABORT, 'no modes'); END");
  const std::string goal =
      R"({"chatId":"c","content":"build it","mode":"code","quest":{"specEnabled":false,"goalEnabled":true}})";
  EXPECT_EQ(invoke("send_message", goal), "err error returned from database: no modes");
  // A compaction stores the modes first as well, even when the call names none, so it fails at the
  // same point.
  EXPECT_EQ(invoke("send_message", R"({"chatId":"c","content":"/compact"})"),
            "err error returned from database: no modes");
  exec("DROP TRIGGER refuse_modes");
  // With the first trigger gone the modes can be written, so the send now gets as far as storing
  // the goal and fails there.
  exec(
      "CREATE TRIGGER refuse_goal BEFORE UPDATE OF goal_objective ON chats "
      "BEGIN SELECT RAISE(ABORT, 'no goal'); END");
  EXPECT_EQ(invoke("send_message", goal), "err error returned from database: no goal");
  EXPECT_TRUE(runs().empty());
  EXPECT_TRUE(compactions().empty());
  // The refused update left no objective behind, so the chat is still free to take one.
  EXPECT_EQ(sqlite("SELECT goal_objective IS NULL FROM chats;"), "1\n");
  // Once the goal can be kept, the next goal-mode send takes its own message as the goal.
  exec("DROP TRIGGER refuse_goal");
  EXPECT_EQ(invoke("send_message", goal), "ok null");
  EXPECT_EQ(sqlite("SELECT goal_objective FROM chats;"), "build it\n");
}

// A chat that does not exist is refused before anything is asked of the model or stored.
TEST_F(SendMessage, AChatThatDoesNotExistIsRefused) {
  EXPECT_EQ(invoke("send_message", R"({"chatId":"none","content":"hi"})"), "err 对话不存在");
  // A compaction passes through the same check, so it cannot start for an unknown chat either.
  EXPECT_EQ(invoke("send_message", R"({"chatId":"none","content":"/compact"})"), "err 对话不存在");
  EXPECT_TRUE(runs().empty());
  EXPECT_TRUE(compactions().empty());
  EXPECT_EQ(sqlite("SELECT COUNT(*) FROM messages;"), "0\n");
  // The refused sends do not create the missing chat as a side effect.
  EXPECT_EQ(sqlite("SELECT COUNT(*) FROM chats;"), "0\n");
}

// The command is recognised with blanks and line breaks around it, as in " /compact\n". It takes
// the place of a run, so neither a run nor a message may appear.
TEST_F(SendMessage, CompactIsACompactionAndStoresNoMessage) {
  exec("INSERT INTO chats (id, workspace_mode) VALUES ('c', 'image')");
  exec("INSERT INTO app_settings (key, value) VALUES ('default_model', 'm1')");
  EXPECT_EQ(
      invoke(
          "send_message",
          R"({"chatId":"c","content":" /compact\n","mode":"code","modelPrefs":{"contextTokens":0}})"),
      "ok null");
  ASSERT_EQ(compactions().size(), 1U);
  EXPECT_EQ(compactions()[0].chat_id, "c");
  // Model and window are settled by the same rules as for a run: m1 comes from default_model, and
  // a contextTokens of 0 means a window of 0 rather than the default.
  EXPECT_EQ(compactions()[0].model, "m1");
  EXPECT_EQ(compactions()[0].window, 0U);
  EXPECT_TRUE(runs().empty());
  EXPECT_EQ(sqlite("SELECT COUNT(*) FROM messages;"), "0\n");
  EXPECT_EQ(sqlite("SELECT workspace_mode FROM chats;"), "code\n");  // the modes are stored first

  // An error of the compaction becomes the reply unchanged, as with a run.
  compaction_error_ = "error returned from database: x";
  EXPECT_EQ(invoke("send_message", R"({"chatId":"c","content":"/compact"})"),
            "err error returned from database: x");
}

// Sends twice, once with success and once with a failing run, and compares the complete trace of
// both. A step added, dropped or moved in the command therefore has to be changed here too.
TEST_F(SendMessage, TheRunsErrorIsTheAnswerAndTheTraceShowsEachStep) {
  exec("INSERT INTO chats (id) VALUES ('c')");
  EXPECT_EQ(
      invoke(
          "send_message",
          R"({"chatId":"c","content":"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十多余"})"),
      "ok null");
  // Affects the second send only, so the trace holds one OK and one ERR ending.
  run_result_ = {false, "未登录，请先登录账号"};
  EXPECT_EQ(invoke("send_message", R"({"chatId":"c","content":"b"})"), "err 未登录，请先登录账号");
  std::vector<std::string> lines;
  std::istringstream log(db::testing::read_text(dir_ / "debug.log"));
  // Drops each line's prefix up to and including "] ", which leaves just the message to compare.
  for (std::string line; std::getline(log, line);)
    lines.push_back(line.substr(line.find("] ") + 2));
  // The first content has 62 characters and the trace shows 60. The cut counts characters and not
  // bytes, since these 60 take 180 bytes in UTF-8, so no character is split.
  const std::string sixty =
      "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五"
      "六七八九十一二三四五六七八九十";
  // Both sends pass through the same steps, because the error arises only in the run that follows
  // them.
  const std::vector<std::string> steps = {"send_message model resolved",
                                          "send_message pre get_chat",
                                          "send_message post get_chat",
                                          "send_message pre set_chat_quest_options",
                                          "send_message post set_chat_quest_options",
                                          "send_message pre run_agent_loop"};
  std::vector<std::string> expected = {"send_message ENTER chat=c content=" + sixty};
  expected.insert(expected.end(), steps.begin(), steps.end());
  expected.push_back("send_message run_agent_loop OK");
  expected.push_back("send_message ENTER chat=c content=b");
  expected.insert(expected.end(), steps.begin(), steps.end());
  expected.push_back("send_message run_agent_loop ERR: 未登录，请先登录账号");
  EXPECT_EQ(lines, expected);
}

// Unlike send_message, this command takes its options from the call and built-in defaults, not
// from the chat's modes. The chat is stored with code and experts so that the run's chat and agent
// must come from elsewhere.
TEST_F(SendMessage, RunAgentStreamRunsAPlainChatRunAndAnswersItsText) {
  exec("INSERT INTO chats (id, workspace_mode, team_mode) VALUES ('c', 'code', 'experts')");
  EXPECT_EQ(
      invoke(
          "run_agent_stream",
          R"({"chatId":"c","message":"/compact","model":"","workspaceDir":"","permissionMode":"acceptEdits"})"),
      R"(ok "done")");
  EXPECT_EQ(
      invoke("run_agent_stream", R"({"chatId":"c","message":"m","permissionMode":"AcceptEdits"})"),
      R"(ok "done")");
  ASSERT_EQ(runs().size(), 2U);
  // "/compact" has no special meaning here and goes to the run as its message. An empty model and
  // an empty folder are passed on as given, not replaced.
  Fields first = fields_of(runs()[0]);
  EXPECT_EQ(first["message"], "/compact");
  EXPECT_EQ(first["model"], "");
  EXPECT_EQ(first["folder"], "");
  EXPECT_EQ(first["permission"], "AcceptEdits");
  EXPECT_EQ(first["workspace_mode"], "chat");
  EXPECT_EQ(first["team_mode"], "agent");
  EXPECT_EQ(first["agent_id"], "");
  // Left out altogether, model and folder do fall back, to the built-in model and the current
  // folder. The permission mode is case-sensitive, so "AcceptEdits" is not recognised and gives
  // Default.
  Fields second = fields_of(runs()[1]);
  EXPECT_EQ(second["model"], "deepseek-v4-flash");
  EXPECT_EQ(second["folder"], kCwd);
  EXPECT_EQ(second["permission"], "Default");
  EXPECT_TRUE(compactions().empty());
  // The run leaves the chat's stored modes untouched.
  EXPECT_EQ(sqlite("SELECT workspace_mode, team_mode FROM chats;"), "code|experts\n");
  run_result_ = {false, "boom"};
  EXPECT_EQ(invoke("run_agent_stream", R"({"chatId":"c","message":"m"})"), "err boom");
}

}  // namespace
}  // namespace quenlow::commands
