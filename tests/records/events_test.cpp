/*
 * Pins the JSON text of streaming and progress events, including the order of keys. Stream chunks
 * and command output are made through factories such as text_chunk() and final_event(), which fill
 * in the fields a kind of event does not use, and json::write() turns them into text. FileStamp
 * lists have their own writer, which indents.
 */
#include "records/events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json/io.h"

namespace quenlow::records {
namespace {

TEST(StreamChunkPayload, TheThreeKindsMatchTheirGoldenText) {
  const std::vector<std::pair<StreamChunkPayload, std::string>> rows = {
      {StreamChunkPayload::text_chunk("c1", "你好"),
       R"({"chat_id":"c1","content":"你好","reasoning":null,"done":false,"usage":null})"},
      {StreamChunkPayload::reasoning_chunk("c1", "想一想"),
       R"({"chat_id":"c1","content":"","reasoning":"想一想","done":false,"usage":null})"},
      {StreamChunkPayload::end_chunk("c1", TokenUsage{12, 4294967295u}),
       R"({"chat_id":"c1","content":"","reasoning":null,"done":true,)"
       R"("usage":{"prompt_tokens":12,"completion_tokens":4294967295}})"},
      {StreamChunkPayload::end_chunk("c1", std::nullopt),
       R"({"chat_id":"c1","content":"","reasoning":null,"done":true,"usage":null})"},
      {StreamChunkPayload::text_chunk("c\"2", "a\"b\\c\n\t\r\b\f\x01\x1f/\x7f"),
       R"({"chat_id":"c\"2","content":"a\"b\\c\n\t\r\b\f\u0001\u001f/)"
       "\x7f"
       R"(","reasoning":null,"done":false,"usage":null})"},
  };
  for (const auto& [payload, golden] : rows) {
    SCOPED_TRACE(golden);
    EXPECT_EQ(json::write(payload), golden);
  }
  EXPECT_EQ(StreamChunkPayload::kEvent, "agent:stream_chunk");
}

TEST(IndexProgress, WritesEveryKeyWithNoneAsNull) {
  EXPECT_EQ(json::write(IndexProgress{0, 0, true, std::nullopt}),
            R"({"indexed":0,"total":0,"done":true,"error":null})");
  EXPECT_EQ(json::write(IndexProgress{3, 18446744073709551615u, false, "读取失败: x"}),
            R"({"indexed":3,"total":18446744073709551615,"done":false,"error":"读取失败: x"})");
  EXPECT_EQ(IndexProgress::kEvent, "index:progress");
}

TEST(CommandOutputEvent, LineAndFinalEvents) {
  EXPECT_EQ(
      json::write(CommandOutputEvent::line_event("s1", "warning: 已弃用", "stderr")),
      R"({"session_id":"s1","line":"warning: 已弃用","stream":"stderr","done":false,"exit_code":null})");
  // final_event() takes no stream and writes `stdout`. Exit code 0 must appear as `0`, not as the
  // `null` that line events carry.
  EXPECT_EQ(json::write(CommandOutputEvent::final_event("s1", -1)),
            R"({"session_id":"s1","line":"","stream":"stdout","done":true,"exit_code":-1})");
  EXPECT_EQ(json::write(CommandOutputEvent::final_event("s1", 0)),
            R"({"session_id":"s1","line":"","stream":"stdout","done":true,"exit_code":0})");
  EXPECT_EQ(CommandOutputEvent::kEvent, "executor:output");
}

TEST(FileStamp, ListIsWrittenIndented) {
  // An empty list has no line break inside, unlike one with entries.
  EXPECT_EQ(FileStamp::serialize_list({}), "[]");
  EXPECT_EQ(FileStamp::serialize_list({{"/w/src/主.rs", "60", 0}, {"/w/old.txt", "", 12}}),
            "[\n"
            "  {\n"
            "    \"path\": \"/w/src/主.rs\",\n"
            "    \"mtime\": \"60\",\n"
            "    \"size\": 0\n"
            "  },\n"
            "  {\n"
            "    \"path\": \"/w/old.txt\",\n"
            "    \"mtime\": \"\",\n"
            "    \"size\": 12\n"
            "  }\n"
            "]");
}

}  // namespace
}  // namespace quenlow::records
