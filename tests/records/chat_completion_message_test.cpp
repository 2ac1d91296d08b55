/*
 * Checks how a chat message is read from JSON and written back, and how bad `content` is refused.
 * Good texts make a full round trip, so one literal serves as both input and golden output. Bad
 * texts must fail with an exact message and position.
 */
#include "records/chat_completion_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json/json.h"

namespace quenlow::records {
namespace {

TEST(ChatMessageTest, WritesKeysInByteOrderAndReadsBack) {
  const std::vector<std::string> texts = {
      R"({"content":"hi","role":"user"})",
      R"({"content":[{"text":"look","type":"text"},{"image_url":{"url":"data:image/png;base64,AA=="},"type":"image_url"}],"role":"user"})",
      R"({"content":"","reasoning_content":"think","role":"assistant","tool_calls":[{"function":{"arguments":"{\"path\":\"a\"}","name":"Read"},"id":"call_1","type":"function"}]})",
      R"({"content":"file text","role":"tool","tool_call_id":"call_1"})",
  };
  for (const auto& text : texts) {
    const auto message = json::read<ChatCompletionMessage>(text);
    EXPECT_EQ(json::write(message), text);
    // The value form is checked on its own, since to_value() and write() could drift apart.
    EXPECT_EQ(json::to_value(message), json::parse(text));
  }
}

TEST(ChatMessageTest, RefusesMalformedContent) {
  // A missing key or unknown variant is noticed at the closing brace of its object: in the `video`
  // row the word ends at column 27, but the error says 28.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"role":"user"})", "missing field `content` at line 1 column 15"},
      {R"({"content":5,"role":"user"})",
       "invalid type: integer `5`, expected a string or a sequence of content parts at line 1 "
       "column 12"},
      {R"({"content":[{"type":"video"}],"role":"user"})",
       "unknown variant `video`, expected `text` or `image_url` at line 1 column 28"},
      {R"({"content":[{"type":"text"}],"role":"user"})",
       "missing field `text` at line 1 column 27"},
      {R"({"content":[{"text":"a"}],"role":"user"})", "missing field `type` at line 1 column 24"},
  };
  for (const auto& [text, error] : cases) {
    try {
      json::read<ChatCompletionMessage>(text);
      // Without this, a text that reads without error would let the test pass.
      ADD_FAILURE() << "no error for " << text;
    } catch (const json::Error& e) {
      EXPECT_EQ(std::string(e.what()), error) << text;
    }
  }
}

}  // namespace
}  // namespace quenlow::records
