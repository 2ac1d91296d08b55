/*
 * Pins the JSON text of command results to the byte, comparing golden strings rather than parsed
 * values. Records are built by position in braces, so a row depends on the field order in the
 * initializer as well as on the order of the written keys. Memory search scores have their own
 * table for float formatting, and json_text_field() is checked as a reader of loosely shaped
 * values.
 */
#include "records/command_results.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/json/json.h"

namespace quenlow::records {
namespace {

TEST(CommandResults, RecordsMatchTheirGoldenText) {
  // Keys have a fixed order that isn't alphabetical, and a missing optional is written as `null`
  // rather than left out. Chinese text, `/` and `&` pass unescaped, while a quote inside a string
  // is escaped. 18446744073709551615 is the largest unsigned 64-bit value and would lose digits if
  // it passed through a double.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {MdEditorTarget{"/a/记忆.md", "记忆", "awareness", std::nullopt, std::nullopt}.serialize(),
       R"({"path":"/a/记忆.md","title":"记忆","save_kind":"awareness","agent_id":null,"workspace":null})"},
      {MdEditorTarget{"/a/b.md", "b", "file", "builtin-xiaoq", "/w"}.serialize(),
       R"({"path":"/a/b.md","title":"b","save_kind":"file","agent_id":"builtin-xiaoq","workspace":"/w"})"},
      {AwarenessFileEntry{"MEMORY.md", "长期记忆", 1024, "2025-03-01 09:30"}.serialize(),
       R"({"file":"MEMORY.md","label":"长期记忆","size":1024,"modified_at":"2025-03-01 09:30"})"},
      {DailyLogGroup{"2025-03-01", "今天", {"a.md", "b.md"}}.serialize(),
       R"({"date":"2025-03-01","date_label":"今天","files":["a.md","b.md"]})"},
      {DailyLogGroup{"2025-03-01", "今天", {}}.serialize(),
       R"({"date":"2025-03-01","date_label":"今天","files":[]})"},
      {AwarenessActivity{1, 2, 3, {{"2025-02-28", "2/28", 0}, {"2025-03-01", "3/1", 5}}}
           .serialize(),
       R"({"today_reviews":1,"today_memories":2,"total_reflections":3,"trend":[)"
       R"({"date":"2025-02-28","date_label":"2/28","count":0},{"date":"2025-03-01","date_label":"3/1","count":5}]})"},
      {AwarenessIndexStats{4, 18446744073709551615u, "2025-01-01 ~ 2025-03-01", "/m"}.serialize(),
       R"({"file_count":4,"size":18446744073709551615,"range":"2025-01-01 ~ 2025-03-01","path":"/m"})"},
      {DirEntryInfo{"src", "/w/src", true, 0, std::nullopt}.serialize(),
       R"({"name":"src","path":"/w/src","is_dir":true,"size":0,"modified":null})"},
      {DirEntryInfo{"a.txt", "/w/a.txt", false, 7, "2025-03-01 09:30:05"}.serialize(),
       R"({"name":"a.txt","path":"/w/a.txt","is_dir":false,"size":7,"modified":"2025-03-01 09:30:05"})"},
      {SearchResult{"标题", "https://e.example/?q=1&b=2", "摘要 \"引文\"", "bing"}.serialize(),
       R"({"title":"标题","url":"https://e.example/?q=1&b=2","snippet":"摘要 \"引文\"","source":"bing"})"},
      {ImageSearchResult{"t", "u", "th", "s", "h", std::nullopt, std::nullopt}.serialize(),
       R"({"title":"t","url":"u","thumbnail":"th","source_url":"s","hostname":"h","width":null,"height":null})"},
      {ImageSearchResult{"t", "u", "th", "s", "h", 640, 480}.serialize(),
       R"({"title":"t","url":"u","thumbnail":"th","source_url":"s","hostname":"h","width":640,"height":480})"},
  };
  for (const auto& [written, golden] : rows) EXPECT_EQ(written, golden);
}

TEST(MemorySearchResults, ScoresInTheirShortestFormOrNull) {
  // No hits still gives the wrapper object, with an empty list.
  EXPECT_EQ(memory_search_results({}), R"({"results":[]})");
  // A score takes the fewest digits that still read back as the same float, so 0.1f gives `0.1`
  // and not the longer digits of its double value; a whole number keeps `.0`. JSON has no NaN or
  // infinity, so those become `null`.
  const std::vector<std::pair<float, std::string>> scores = {
      {1.0f, "1.0"},
      {0.1f, "0.1"},
      {0.8333333f, "0.8333333"},
      {0.0f, "0.0"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
      {-std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& [score, text] : scores) {
    SCOPED_TRACE(text);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    // `score` is the last key, so the expected text can be made by appending it.
    EXPECT_EQ((MemorySearchHit{"MEMORY.md", 3, "喜欢茶", score}.serialize()),
              R"({"file":"MEMORY.md","line":3,"content":"喜欢茶","score":)" + text + "}");
  }
  EXPECT_EQ(memory_search_results({{"a.md", 1, "x", 0.5f}, {"b.md", 9, "y", 0.25f}}),
            R"({"results":[{"file":"a.md","line":1,"content":"x","score":0.5},)"
            R"({"file":"b.md","line":9,"content":"y","score":0.25}]})");
}

TEST(JsonTextField, StringOrTextMember) {
  // A string gives itself, and an object gives its `text` member if that is a string. The other
  // shapes here give none. An empty string is still a value and must not turn into none.
  const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
      {R"("Ada Lovelace")", "Ada Lovelace"},
      {R"({"@pid":"1","text":"Ada Lovelace"})", "Ada Lovelace"},
      {R"("")", ""},
      {R"({"text":1})", std::nullopt},
      {R"({"name":"Ada"})", std::nullopt},
      {R"(["Ada"])", std::nullopt},
      {"42", std::nullopt},
      {"null", std::nullopt},
      {"true", std::nullopt},
  };
  for (const auto& [text, expected] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(json_text_field(json::parse(text)), expected);
  }
}

}  // namespace
}  // namespace quenlow::records
