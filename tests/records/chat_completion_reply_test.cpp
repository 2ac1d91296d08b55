/*
 * Checks the lenient reading of a chat completion reply and the helpers that pick values from it.
 * Texts go through read(), which fills a ChatCompletionReply; first_choice(), finish_reason() and
 * token_usage() then work on that record. Where the tests leave out a member or give it an odd
 * shape, the result is a null pointer or an empty optional, not an error.
 */
#include "records/chat_completion_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json/io.h"

namespace quenlow::records {
namespace {

ChatCompletionReply read(std::string_view text) {
  return json::read_lenient<ChatCompletionReply>(text);
}

TEST(ChatCompletionReply, AnErrorMemberOfAnyValueIsReported) {
  struct Case {
    const char* text;
    bool reported;
    std::optional<std::string> message;
  };
  // `reported` follows the presence of the key, so even `null` counts. `message` needs a string
  // `message` inside an object, so `"plain"` and `5` give none.
  const std::vector<Case> cases = {
      {R"({"choices":[]})", false, std::nullopt},
      {R"({"error":null})", true, std::nullopt},
      {R"({"error":"plain"})", true, std::nullopt},
      {R"({"error":{"message":5}})", true, std::nullopt},
      {R"({"error":{"code":1,"message":"busy"}})", true, "busy"},
  };
  for (const Case& c : cases) {
    const ChatCompletionReply reply = read(c.text);
    EXPECT_EQ(reply.error.reported, c.reported) << c.text;
    EXPECT_EQ(reply.error.message, c.message) << c.text;
  }
}

TEST(ChatCompletionReply, ReadsTheFirstChoiceAndTheUsage) {
  const ChatCompletionReply reply = read(
      R"({"choices":[{"finish_reason":"stop","delta":{"content":"a","tool_calls":[{"index":1}]}},)"
      R"({"finish_reason":"length"}],"usage":{"prompt_tokens":4294967297,"completion_tokens":2}})");
  ASSERT_NE(reply.first_choice(), nullptr);
  EXPECT_EQ(finish_reason(*reply.first_choice()), "stop");
  EXPECT_EQ(reply.first_choice()->delta->content, "a");
  EXPECT_EQ(reply.first_choice()->delta->tool_calls->at(0).index, 1U);
  const std::optional<TokenUsage> usage = token_usage(reply.usage);
  ASSERT_TRUE(usage);
  // Counts keep their low 32 bits: 4294967297 is 2^32 + 1, so 1 is left.
  EXPECT_EQ(usage->prompt_tokens, 1U);
  EXPECT_EQ(usage->completion_tokens, 2U);
  // One count without the other gives no usage at all.
  EXPECT_EQ(token_usage(read(R"({"usage":{"prompt_tokens":1}})").usage), std::nullopt);
  EXPECT_EQ(read("[1]").first_choice(), nullptr);
  // The string "null" does not remove the choice; finish_reason() is what turns it into none.
  EXPECT_EQ(read(R"({"choices":[{"finish_reason":"null"}]})").choices->size(), 1U);
  EXPECT_EQ(finish_reason(*read(R"({"choices":[{"finish_reason":"null"}]})").first_choice()),
            std::nullopt);
}

}  // namespace
}  // namespace quenlow::records
