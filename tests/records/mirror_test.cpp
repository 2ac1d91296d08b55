/*
 * Checks that a chat and its messages survive the trip from JSON text to ChatMirror and back.
 * Golden documents fix the exact output, including key order, two-space indentation and explicit
 * nulls, and looser inputs must settle into that same form. Unlike the loose reading of message
 * parts, a mirror is strict: one bad value in one message rejects the whole document with an error
 * that names the place.
 */
#include "records/mirror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/error_text.h"

namespace quenlow::records {
namespace {

// The parts and metadata values are JSON text held inside JSON strings, so they are escaped twice.
// A line break in parts appears here as two backslashes and an n, while in searchable_text it has
// a single backslash.
const char* const kGolden = R"({
  "id": "chat-1",
  "title": "周报整理",
  "model": "qwen-max",
  "agent_id": "builtin-xiaoq",
  "workspace_mode": null,
  "team_mode": "agent",
  "task_id": null,
  "created_at": "2025-01-02 03:04:05",
  "updated_at": "2025-01-02 03:05:00",
  "messages": [
    {
      "message_id": "m1",
      "sequence": 0,
      "role": "user",
      "parts": "[{\"type\":\"text\",\"text\":\"你好\\n世界\"}]",
      "metadata": null,
      "searchable_text": "你好\n世界"
    },
    {
      "message_id": "m2",
      "sequence": 1,
      "role": "assistant",
      "parts": "[]",
      "metadata": "{\"model\":\"qwen-max\"}",
      "searchable_text": null
    }
  ]
})";

const char* const kEmptyGolden = R"({
  "id": "c",
  "title": "",
  "model": null,
  "agent_id": null,
  "workspace_mode": null,
  "team_mode": null,
  "task_id": null,
  "created_at": "a",
  "updated_at": "b",
  "messages": []
})";

TEST(ChatMirror, GoldenDocumentsRoundTripByteForByte) {
  for (const char* golden : {kGolden, kEmptyGolden}) {
    SCOPED_TRACE(golden);
    // The texts have to match exactly, so a change in spacing, key order or escaping of the
    // Chinese text fails here.
    EXPECT_EQ(ChatMirror::deserialize(golden).serialize(), golden);
  }
  const auto mirror = ChatMirror::deserialize(kGolden);
  ASSERT_EQ(mirror.messages.size(), 2u);
  // Decoding removes one level of escaping only. The raw literal therefore still holds a backslash
  // and an n, whereas searchable_text on the next line holds a real newline.
  EXPECT_EQ(mirror.messages[0].parts, R"([{"type":"text","text":"你好\n世界"}])");
  EXPECT_EQ(mirror.messages[0].searchable_text, "你好\n世界");
  EXPECT_EQ(mirror.messages[1].metadata, R"({"model":"qwen-max"})");
  EXPECT_EQ(mirror.messages[1].sequence, 1);
}

TEST(ChatMirror, WritesInDeclarationOrderWhateverOrderItRead) {
  // Both inputs must end as the same document: absent optionals are written as null, and the
  // unknown key pinned is dropped.
  const std::vector<std::string> texts = {
      // Absent optionals, keys out of order, a key the record does not have.
      R"({"messages":[],"updated_at":"b","pinned":true,"created_at":"a","title":"","id":"c"})",
      // The same with every optional null.
      R"({"id":"c","title":"","model":null,"agent_id":null,"workspace_mode":null,)"
      R"("team_mode":null,"task_id":null,"created_at":"a","updated_at":"b","messages":[]})",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ChatMirror::deserialize(text).serialize(), kEmptyGolden);
  }
}

// The text before the message is 68 characters long, so error columns are 68 plus the position
// inside the message. A message of 45 characters that lacks parts fails at its closing brace,
// column 113.
std::string with_message(const std::string& message) {
  return R"({"id":"c","title":"t","created_at":"a","updated_at":"b","messages":[)" + message + "]}";
}

TEST(ChatMirror, OneBadValueFailsTheWholeMirror) {
  struct Row {
    std::string text;
    // An empty error means the text must be read without failing.
    std::string error;
  };
  // The sequence must fit a signed 32-bit integer: 2147483647 and -1 pass, 2147483648 does not. A
  // number written with a fraction or exponent is refused even when whole, and 1e0 is reported as
  // `1.0`. The column counts what was consumed, so an unexpected array is reported just before its
  // bracket, at 121 rather than 122.
  const std::vector<Row> rows = {
      {with_message(R"({"message_id":"m","sequence":2147483647,"role":"user","parts":"[]"})"), ""},
      {with_message(R"({"message_id":"m","sequence":-1,"role":"user","parts":"[]"})"), ""},
      {with_message(R"({"message_id":"m","sequence":2147483648,"role":"user","parts":"[]"})"),
       "invalid value: integer `2147483648`, expected i32 at line 1 column 107"},
      {with_message(R"({"message_id":"m","sequence":-2147483649,"role":"user","parts":"[]"})"),
       "invalid value: integer `-2147483649`, expected i32 at line 1 column 108"},
      {with_message(R"({"message_id":"m","sequence":3.0,"role":"user","parts":"[]"})"),
       "invalid type: floating point `3.0`, expected i32 at line 1 column 100"},
      {with_message(R"({"message_id":"m","sequence":1e0,"role":"user","parts":"[]"})"),
       "invalid type: floating point `1.0`, expected i32 at line 1 column 100"},
      {with_message(R"({"message_id":"m","sequence":1,"role":"user","parts":[]})"),
       "invalid type: sequence, expected a string at line 1 column 121"},
      {with_message(R"({"message_id":"m","sequence":1,"role":"user"})"),
       "missing field `parts` at line 1 column 113"},
      {with_message(R"({"message_id":"m","sequence":1,"role":null,"parts":"[]"})"),
       "invalid type: null, expected a string at line 1 column 110"},
      {R"({"id":"c","title":null,"created_at":"a","updated_at":"b","messages":[]})",
       "invalid type: null, expected a string at line 1 column 22"},
      {R"({"id":"c","title":"t","created_at":"a","updated_at":"b"})",
       "missing field `messages` at line 1 column 56"},
      {R"({"id":"c","title":"t","created_at":"a","updated_at":"b","messages":null})",
       "invalid type: null, expected a sequence at line 1 column 71"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(error_text([&] { ChatMirror::deserialize(row.text); }), row.error);
  }
}

}  // namespace
}  // namespace quenlow::records
