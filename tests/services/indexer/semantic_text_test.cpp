/*
 * Checks how a text is cut into chunks and how a vector of floats is turned into bytes and back.
 * Chunk cases state the expected windows as character positions, and the test converts them to
 * byte offsets in a generated text. The blob tests fix the byte layout and then run a round trip,
 * so that stored vectors stay readable.
 */
#include "services/indexer/semantic_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quenlow::services::indexer {
namespace {

// `count` characters: ASCII digits, or "中" (three bytes each) when `wide`.
std::string text_of(std::size_t count, bool wide = false) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += wide ? "中" : std::string(1, char('0' + i % 10));
  return text;
}

struct ChunkCase {
  const char* name;
  std::size_t chars;
  bool wide;
  std::vector<std::pair<std::size_t, std::size_t>> windows;  // [start, end) in characters
};

class ChunkTextTest : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkTextTest, CutsOverlappingWindowsOfCharacters) {
  const ChunkCase& row = GetParam();
  const std::string text = text_of(row.chars, row.wide);
  // The windows count characters while substr counts bytes: {900, 1500} in wide text becomes
  // offset 2700 and length 1800.
  const std::size_t width = row.wide ? 3 : 1;
  const std::vector<TextChunk> chunks = chunk_text(text);
  ASSERT_EQ(chunks.size(), row.windows.size());
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const auto [start, end] = row.windows[i];
    EXPECT_EQ(chunks[i].start, start) << i;
    EXPECT_EQ(chunks[i].text, text.substr(start * width, (end - start) * width)) << i;
  }
}

// A window holds up to 1000 characters and the next starts 900 later, so 100 are shared. Cutting
// stops once a window reaches the end: 1900 characters need two windows, one more needs a third.
// Empty text still gives one empty chunk.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkTextTest,
    ::testing::Values(
        ChunkCase{"Empty", 0, false, {{0, 0}}},
        ChunkCase{"ThousandBytes", 1000, false, {{0, 1000}}},
        ChunkCase{"ThousandAndOne", 1001, false, {{0, 1000}, {900, 1001}}},
        ChunkCase{"NineteenHundred", 1900, false, {{0, 1000}, {900, 1900}}},
        ChunkCase{"NineteenHundredAndOne", 1901, false, {{0, 1000}, {900, 1900}, {1800, 1901}}},
        ChunkCase{"WideUnderAThousandCharacters", 400, true, {{0, 400}}},
        ChunkCase{"WideFifteenHundred", 1500, true, {{0, 1000}, {900, 1500}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ChunkText, FourByteCharactersAreNeverSplit) {
  std::string text;
  for (int i = 0; i < 1200; ++i) text += "😀";
  const std::vector<TextChunk> chunks = chunk_text(text);
  ASSERT_EQ(chunks.size(), 2U);
  EXPECT_EQ(chunks[0].text.size(), 4000U);
  EXPECT_EQ(chunks[1].start, 900U);
  EXPECT_EQ(chunks[1].text.size(), 300U * 4);
}

TEST(VectorBlob, LittleEndianFloatsWithoutHeader) {
  EXPECT_EQ(vector_to_blob(std::vector<float>{1.0f}),
            (std::vector<std::uint8_t>{0x00, 0x00, 0x80, 0x3F}));
  EXPECT_EQ(vector_to_blob(std::vector<float>{-2.0f, 0.5f}),
            (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F}));
  EXPECT_TRUE(vector_to_blob(std::vector<float>{}).empty());
}

TEST(VectorBlob, DecodesWholeFloatsOnly) {
  const std::vector<std::uint8_t> one{0x00, 0x00, 0x80, 0x3F};
  EXPECT_EQ(blob_to_vector(one), std::vector<float>{1.0f});
  EXPECT_EQ(blob_to_vector(std::vector<std::uint8_t>{}), std::vector<float>{});
  // Six bytes hold one and a half floats; that is a failure, unlike the empty blob, which is a
  // valid empty vector.
  EXPECT_EQ(blob_to_vector(std::vector<std::uint8_t>(6, 0)), std::nullopt);
  const std::vector<float> values{0.1f, -3.25f, 1e-30f, 7e30f};
  EXPECT_EQ(blob_to_vector(vector_to_blob(values)), values);
}

}  // namespace
}  // namespace quenlow::services::indexer
