/*
 * Checks the two steps that turn raw stream bytes into event payloads. A buffer collects chunks
 * and gives out complete lines, whatever the places where the chunks were cut, and a separate
 * function then takes the payload from a data line. The tests compare the resulting lines, watch
 * how much the buffer keeps between chunks, and try lines that carry no payload.
 */
#include "services/agent/loop/sse_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"

namespace quenlow::services::agent {
namespace {

// Feeds the chunks one by one, taking the complete lines after each, then the rest.
std::vector<std::string> lines_of(const std::vector<std::string>& chunks) {
  SseLineBuffer buffer;
  std::vector<std::string> lines;
  for (const std::string& chunk : chunks) {
    // Lines are drained after every append, as a reader of a live stream would do, so a line cut
    // in two stays in the buffer until its other part comes.
    buffer.append(chunk);
    while (auto line = buffer.next_line()) lines.emplace_back(*line);
  }
  // Gives the unfinished last line, or nothing if the input ended with a newline or was empty.
  if (auto rest = buffer.take_rest()) lines.emplace_back(*rest);
  return lines;
}

struct LinesCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> lines;
};

class SseLines : public testing::TestWithParam<LinesCase> {};

TEST_P(SseLines, SplitsChunksIntoLines) {
  EXPECT_EQ(lines_of(GetParam().chunks), GetParam().lines);
}

// All carriage returns before the newline go, so "data: a\r\r\n" gives "data: a". Blank lines are
// kept as empty strings. Bytes are decoded per line and not per chunk: a character cut in two
// comes out whole, while a lone FF becomes the replacement character EF BF BD.
INSTANTIATE_TEST_SUITE_P(
    Cases, SseLines,
    testing::Values(
        LinesCase{"lf", {"data: a\n\ndata: b\n"}, {"data: a", "", "data: b"}},
        LinesCase{"crlf", {"data: a\r\n\r\n"}, {"data: a", ""}},
        LinesCase{"several_cr", {"data: a\r\r\n"}, {"data: a"}},
        LinesCase{"event_split_across_chunks", {"data: {\"a\"", ":1}\n"}, {"data: {\"a\":1}"}},
        // "你好" is E4 BD A0 E5 A5 BD; the cut falls inside the first character.
        LinesCase{"character_split_across_chunks",
                  {"data: \xE4\xBD", "\xA0\xE5\xA5\xBD\n"},
                  {"data: 你好"}},
        LinesCase{"last_line_without_newline", {"data: a\n", "data: b"}, {"data: a", "data: b"}},
        LinesCase{"invalid_utf8_replaced", {"x\xFFy\n"}, {"x\xEF\xBF\xBDy"}},
        LinesCase{"one_byte_chunks", {"d", "a", "\n", "b", "\n"}, {"da", "b"}},
        LinesCase{"nothing", {}, {}}),
    [](const testing::TestParamInfo<LinesCase>& param_info) { return param_info.param.name; });

TEST(SseLineBuffer, HoldsOnlyTheIncompleteLine) {
  SseLineBuffer buffer;
  for (int round = 0; round < 1000; ++round) {
    buffer.append("data: {\"choices\":[]}\n\ndata: {\"cho");
    while (buffer.next_line()) {
    }
    // The unfinished part, data: {"cho, has 11 bytes. The bound holds in each of the 1000 rounds
    // only if lines already taken are really dropped.
    EXPECT_LE(buffer.buffered(), 12U);
    buffer.append("ices\":[]}\n\n");
    while (buffer.next_line()) {
    }
    EXPECT_EQ(buffer.buffered(), 0U);
  }
}

struct PayloadCase {
  const char* line;
  std::optional<std::string> payload;
};

class SseDataPayload : public testing::TestWithParam<PayloadCase> {};

TEST_P(SseDataPayload, TakesOnlyDataLinesWithOneBlank) {
  const std::optional<std::string_view> payload = sse_data_payload(GetParam().line);
  // Stops here on a mismatch, so both optionals have a value when they are dereferenced below.
  ASSERT_EQ(payload.has_value(), GetParam().payload.has_value()) << GetParam().line;
  if (payload) {
    EXPECT_EQ(*payload, *GetParam().payload);
  }
}

// Exactly one blank after the colon is required and removed: "data:  x" keeps its second blank,
// and "data:{}" is no data line. "data: " has an empty payload, which differs from having none.
INSTANTIATE_TEST_SUITE_P(Cases, SseDataPayload,
                         testing::Values(PayloadCase{"data: {}", "{}"},
                                         PayloadCase{"data: [DONE]", "[DONE]"},
                                         PayloadCase{"data:  x", " x"}, PayloadCase{"data: ", ""},
                                         PayloadCase{"data:{}", std::nullopt},
                                         PayloadCase{"event: message", std::nullopt},
                                         PayloadCase{": comment", std::nullopt},
                                         PayloadCase{"data", std::nullopt}),
                         quenlow::testing_names::NameByField<&PayloadCase::line>{});

}  // namespace
}  // namespace quenlow::services::agent
