/*
 * Checks what happens once a model's answer is complete. A reply, whether collected from a stream
 * or read from one whole JSON body, is classed as final, as a request for tools, or as cut off.
 * The whole-body reader fills the same reply type and sends the same deltas as streaming does. The
 * last test covers the text dump that describes the assistant messages of a conversation.
 */
#include "services/agent/loop/turn_outcome.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "services/agent/run/agent_error.h"
#include "support/json/io.h"

namespace quenlow::services::agent {
namespace {

StreamedToolCall call(std::string name, std::string arguments) {
  // Elements of a braced list are evaluated from left to right, so the id is built from the name
  // before the name is moved away.
  return {"id-" + name, std::move(name), std::move(arguments)};
}

struct ClassifyCase {
  const char* name;
  std::string content;
  std::string reasoning;
  std::string finish;
  std::vector<StreamedToolCall> calls;
  ReplyKind kind;
};

class ClassifyReply : public testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyReply, DecidesCutOffToolCallsOrFinal) {
  ModelReply answer;
  answer.content = GetParam().content;
  answer.reasoning = GetParam().reasoning;
  answer.finish_reason = GetParam().finish;
  std::uint64_t key = 0;
  // The calls get the keys 0, 1, 2 and so on, in the order of the case.
  for (const StreamedToolCall& c : GetParam().calls) answer.tool_calls[key++] = c;
  EXPECT_EQ(classify_reply(answer), GetParam().kind);
}

std::vector<StreamedToolCall> calls(std::size_t n) {
  // All copies share one id; the table keeps them apart by key.
  return std::vector<StreamedToolCall>(n, call("Read", "{}"));
}

// Visible text without calls is final unless the finish reason is "length"; reasoning alone is not
// enough. A usable call wins over "length", and the finish reason "tool_calls" counts even with no
// calls. Eight calls pass and nine are cut off. A blank name or blank arguments also mean cut off,
// and the wide space U+3000 counts as blank. Arguments that are an array, a JSON string or an
// unfinished object still pass at this stage.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClassifyReply,
    testing::Values(
        ClassifyCase{"final_text", "hi", "", "stop", {}, ReplyKind::kFinal},
        ClassifyCase{"final_without_finish", "hi", "", "", {}, ReplyKind::kFinal},
        ClassifyCase{"length_with_text", "abc", "", "length", {}, ReplyKind::kCutOff},
        ClassifyCase{"reasoning_only", "", "r", "stop", {}, ReplyKind::kCutOff},
        ClassifyCase{"nothing", "", "", "", {}, ReplyKind::kCutOff},
        ClassifyCase{
            "tool_calls_finish_without_calls", "", "", "tool_calls", {}, ReplyKind::kToolCalls},
        ClassifyCase{"length_with_a_complete_call", "", "", "length", calls(1),
                     ReplyKind::kToolCalls},
        ClassifyCase{"eight_calls", "", "", "tool_calls", calls(8), ReplyKind::kToolCalls},
        ClassifyCase{"nine_calls", "", "", "tool_calls", calls(9), ReplyKind::kCutOff},
        ClassifyCase{
            "blank_name", "", "", "tool_calls", {call(" \u3000", "{}")}, ReplyKind::kCutOff},
        ClassifyCase{
            "blank_arguments", "", "", "tool_calls", {call("Read", " ")}, ReplyKind::kCutOff},
        ClassifyCase{
            "array_arguments", "", "", "tool_calls", {call("Read", "[1]")}, ReplyKind::kToolCalls},
        ClassifyCase{"string_arguments",
                     "",
                     "",
                     "tool_calls",
                     {call("Read", R"("{\"path\":\"a\"}")")},
                     ReplyKind::kToolCalls},
        ClassifyCase{"repairable_arguments",
                     "",
                     "",
                     "tool_calls",
                     {call("Read", "{\"path\":\"a")},
                     ReplyKind::kToolCalls}),
    [](const testing::TestParamInfo<ClassifyCase>& param_info) { return param_info.param.name; });

struct Deltas {
  std::vector<std::string> seen;
  DeltaSink sink() {
    return {[this](std::string_view t) { seen.push_back("c:" + std::string(t)); },
            [this](std::string_view t) { seen.push_back("r:" + std::string(t)); }};
  }
};

TEST(ReadWholeReply, CollectsTheFirstChoice) {
  ModelReply answer;
  Deltas deltas;
  // The body is one JSON text split over several literals, which the compiler joins.
  read_whole_reply(
      R"({"choices":[{"finish_reason":"stop","message":{"content":"hi","reasoning_content":"r",)"
      R"("tool_calls":[{"id":"a","function":{"name":"Read","arguments":"{}"}},)"
      R"({"id":"b","function":{"name":"Glob","arguments":"{}"}}]}}],)"
      R"("usage":{"prompt_tokens":3,"completion_tokens":4}})",
      answer, deltas.sink());
  EXPECT_EQ(answer.content, "hi");
  EXPECT_EQ(answer.reasoning, "r");
  EXPECT_EQ(answer.finish_reason, "stop");
  // Each text arrives as a single delta, content first, just as in the stream.
  EXPECT_EQ(deltas.seen, (std::vector<std::string>{"c:hi", "r:r"}));
  ASSERT_TRUE(answer.last_usage);
  EXPECT_EQ(answer.last_usage->prompt_tokens, 3U);
  // The calls carry no index in this body, so their keys are their positions in the array.
  ASSERT_EQ(answer.tool_calls.size(), 2U);
  EXPECT_EQ(answer.tool_calls.at(0).name, "Read");
  EXPECT_EQ(answer.tool_calls.at(1).id, "b");
}

TEST(ReadWholeReply, WithoutChoicesCollectsNothingAndTheNullFinishIsNone) {
  ModelReply answer;
  Deltas deltas;
  // A body without choices is no error: the reply stays empty and is classed as cut off.
  read_whole_reply(R"({"id":"x"})", answer, deltas.sink());
  EXPECT_EQ(classify_reply(answer), ReplyKind::kCutOff);
  read_whole_reply(R"({"choices":[{"finish_reason":"null","message":{"content":"a"}}]})", answer,
                   deltas.sink());
  // The string "null" is treated as no finish reason at all.
  EXPECT_EQ(answer.finish_reason, "");
}

TEST(ReadWholeReply, ABodyThatIsNotJsonEndsTheRun) {
  ModelReply answer;
  Deltas deltas;
  try {
    read_whole_reply("oops", answer, deltas.sink());
    // Reached only if nothing was thrown. An exception that is not an AgentError passes the
    // handler and fails the test as well.
    FAIL() << "no error";
  } catch (const AgentError& error) {
    // Just the start is compared, since the detail after it comes from the JSON parser.
    EXPECT_EQ(std::string(error.what()).rfind("解析响应失败: ", 0), 0U) << error.what();
  }
}

TEST(ConversationDump, DescribesTheAssistantMessages) {
  records::ChatCompletionMessage calls = records::assistant_message("", "");
  // The inner braces give the arguments first and the name second, as the expected dump below
  // shows.
  calls.tool_calls = std::vector<records::ToolCall>{{{"{}", "Read"}, "1", "function"},
                                                    {{"", ""}, "2", "function"}};
  const Conversation messages = {
      records::system_message("s"),
      records::user_message("u"),
      records::assistant_message(std::string(100, 'x'), "思考"),
      calls,
  };
  // The numbers are positions in the whole conversation, so the first assistant message is msg2.
  // Of 100 characters of content 80 are kept. The reasoning length is in characters: 思考 counts as
  // 2, not as its 6 bytes. An empty name prints as a question mark, and empty arguments print
  // without quotes.
  EXPECT_EQ(conversation_dump(messages),
            "msg2 assistant reasoning=2 content=" + std::string(80, 'x') + " " +
                "msg3 assistant reasoning=0 content= tc(name=Read args=\"{}\") tc(name=? args=) ");
  // System and user messages add nothing, so a conversation without an assistant message gives an
  // empty dump.
  EXPECT_EQ(conversation_dump({messages[0], messages[1]}), "");
}

}  // namespace
}  // namespace quenlow::services::agent
