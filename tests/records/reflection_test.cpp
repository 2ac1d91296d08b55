/*
 * Checks three records around reflection: the model's answer with its memory and profile lists,
 * the history entries, and the small state record. The answer is read leniently, with absent
 * fields becoming empty, while history and state require their fields. Tables pin the error text
 * for each reader. History and state are also written and compared as exact text, and the history
 * is read back from its own indented form.
 */
#include "records/reflection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/error_text.h"

namespace quenlow::records {
namespace {

TEST(ReflectionOutput, ReadsTheModelsAnswer) {
  // Either list may be left out, but a null list is refused. The array form may also be cut short,
  // so [[]] fills memory alone and [] fills nothing. A third element is reported as trailing
  // characters at column 8, where it starts.
  const std::vector<ReadRow> rows = {
      {"{}", ""},
      {R"({"memory":[{}],"profile":[{"action":"ADD","content":"x"}],"notes":"n"})", ""},
      {R"({"memory":null})", "invalid type: null, expected a sequence at line 1 column 14"},
      {R"({"memory":[{"action":null}]})",
       "invalid type: null, expected a string at line 1 column 25"},
      {R"({"memory":[{"content":5}]})",
       "invalid type: integer `5`, expected a string at line 1 column 23"},
      {R"({"memory":[],"memory":[]})", "duplicate field `memory` at line 1 column 21"},
      {R"([[{"action":"add","content":"a"}],[]])", ""},
      {R"([[]])", ""},
      {"[]", ""},
      {"[[],[],[]]", "trailing characters at line 1 column 8"},
      {R"("none")",
       "invalid type: string \"none\", expected struct ReflectionOutput at line 1 column 6"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(error_text([&] { ReflectionOutput::deserialize(row.text); }), row.error);
  }

  const auto output = ReflectionOutput::deserialize(
      R"({"memory":[{}],"profile":[{"action":"ADD","content":"喜欢简洁"}]})");
  ASSERT_EQ(output.memory.size(), 1u);
  // An empty item object is kept as an item with empty strings, so code that uses the list has to
  // expect blank actions.
  EXPECT_EQ(output.memory[0].action, "");
  EXPECT_EQ(output.memory[0].content, "");
  ASSERT_EQ(output.profile.size(), 1u);
  // The action keeps the case it was written in, so "ADD" and "add" remain different strings after
  // reading.
  EXPECT_EQ(output.profile[0].action, "ADD");
  EXPECT_EQ(output.profile[0].content, "喜欢简洁");
  // The single element goes to memory because it is the first position, and profile stays empty.
  const auto positional = ReflectionOutput::deserialize(R"([[{"action":"remove"}]])");
  ASSERT_EQ(positional.memory.size(), 1u);
  EXPECT_EQ(positional.memory[0].action, "remove");
  EXPECT_TRUE(positional.profile.empty());
}

TEST(ReflectionLogEntry, HistoryReadsWholeOrNotAtAll) {
  // One incomplete entry rejects the entire list, so a good first entry is not returned on its
  // own. An empty chat_id is valid but null is not. An object in place of the list is refused
  // before anything is consumed, hence column 0.
  const std::vector<ReadRow> rows = {
      {"[]", ""},
      {R"([{"time":"t","chat_id":"","summary":"s"}])", ""},
      {R"([{"time":"t","chat_id":"c","summary":"s"},{"time":"t","chat_id":"c"}])",
       "missing field `summary` at line 1 column 68"},
      {R"([{"time":"t","chat_id":null,"summary":"s"}])",
       "invalid type: null, expected a string at line 1 column 27"},
      {"{}", "invalid type: map, expected a sequence at line 1 column 0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(error_text([&] { ReflectionLogEntry::read_list(row.text); }), row.error);
  }
}

TEST(ReflectionLogEntry, HistoryWrittenInBothForms) {
  const std::vector<ReflectionLogEntry> entries = {
      {"2025-03-01 09:30:00", "c1", "中期记忆更新 2 条，用户画像更新 0 条"},
      {"2025-03-01 10:00:00", "", "中期记忆更新 0 条，用户画像更新 1 条"},
  };
  const std::string pretty = ReflectionLogEntry::serialize_pretty(entries);
  // Each level is indented by two spaces, there is no newline after the closing bracket, and the
  // Chinese text is written unescaped.
  EXPECT_EQ(pretty,
            "[\n"
            "  {\n"
            "    \"time\": \"2025-03-01 09:30:00\",\n"
            "    \"chat_id\": \"c1\",\n"
            "    \"summary\": \"中期记忆更新 2 条，用户画像更新 0 条\"\n"
            "  },\n"
            "  {\n"
            "    \"time\": \"2025-03-01 10:00:00\",\n"
            "    \"chat_id\": \"\",\n"
            "    \"summary\": \"中期记忆更新 0 条，用户画像更新 1 条\"\n"
            "  }\n"
            "]");
  EXPECT_EQ(
      ReflectionLogEntry::serialize_compact(entries),
      R"([{"time":"2025-03-01 09:30:00","chat_id":"c1","summary":"中期记忆更新 2 条，用户画像更新 0 条"},)"
      R"({"time":"2025-03-01 10:00:00","chat_id":"","summary":"中期记忆更新 0 条，用户画像更新 1 条"}])");
  // Going from the indented text to entries and on to compact text shows that no field is lost and
  // the order of entries is kept.
  EXPECT_EQ(ReflectionLogEntry::serialize_compact(ReflectionLogEntry::read_list(pretty)),
            ReflectionLogEntry::serialize_compact(entries));
  // An empty list has no line breaks even in the indented form.
  EXPECT_EQ(ReflectionLogEntry::serialize_pretty({}), "[]");
  EXPECT_EQ(ReflectionLogEntry::serialize_compact({}), "[]");
}

TEST(ReflectionState, ReadsAndWritesCompact) {
  // The count is a signed 64-bit integer, so -1 and 9223372036854775807 pass while one more is out
  // of range. The error falls after the last digit: 33 characters come before the number and it
  // has 19 digits, which gives column 52.
  const std::vector<ReadRow> rows = {
      {R"({"last_chat_id":"c","last_count":-1})", ""},
      {R"({"last_chat_id":"c","last_count":9223372036854775807})", ""},
      {R"({"last_chat_id":"c","last_count":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 52"},
      {R"({"last_chat_id":"c","last_count":4.0})",
       "invalid type: floating point `4.0`, expected i64 at line 1 column 36"},
      {R"({"last_chat_id":"c"})", "missing field `last_count` at line 1 column 20"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(error_text([&] { ReflectionState::deserialize(row.text); }), row.error);
  }
  // The extra parentheses are needed because the comma inside the braces would otherwise split the
  // macro argument.
  EXPECT_EQ((ReflectionState{"对话-1", 8}.serialize()),
            R"({"last_chat_id":"对话-1","last_count":8})");
  // The lowest 64-bit value must survive exactly, and the keys are given in reverse to show that
  // their order does not matter.
  EXPECT_EQ(
      ReflectionState::deserialize(R"({"last_count":-9223372036854775808,"last_chat_id":"c"})")
          .last_count,
      INT64_MIN);
}

}  // namespace
}  // namespace quenlow::records
