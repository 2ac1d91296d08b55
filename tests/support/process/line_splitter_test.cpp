/*
 * Feeds chunks of text to a LineSplitter and compares the pieces it hands out. Each piece keeps
 * its line feed, a line may span several chunks, and a line over the limit is cut into pieces.
 */
#include "support/process/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenlow::process {
namespace {

struct SplitCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> lines;
  // Counted in bytes, not characters; rows that leave it out use the splitter's default.
  std::size_t max_line = LineSplitter::kDefaultMaxLineBytes;
};

class LineSplitterTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitterTest, SplitsAfterEachLineFeed) {
  LineSplitter splitter(GetParam().max_line);
  std::vector<std::string> lines;
  // Copies each piece into a string, so the result does not depend on how long the view stays
  // valid.
  auto collect = [&](std::string_view line) { lines.emplace_back(line); };
  for (const auto& chunk : GetParam().chunks) splitter.feed(chunk, collect);
  // Hands out the last piece when the text did not end in a line feed.
  splitter.finish(collect);
  EXPECT_EQ(lines, GetParam().lines);
}

// In the row LongLineInPieces the limit is 4: "abcd" and "efgh" come out, "ij" is held back, and
// the line feed from the next chunk completes it as "ij\n".
INSTANTIATE_TEST_SUITE_P(
    Cases, LineSplitterTest,
    ::testing::Values(
        SplitCase{"TwoLinesLastUnterminated", {"a\nb"}, {"a\n", "b"}},
        SplitCase{"CrStaysInTheLine", {"a\r\nb\r\n"}, {"a\r\n", "b\r\n"}},
        SplitCase{"LineAcrossChunks", {"ab", "c", "d\ne"}, {"abcd\n", "e"}},
        SplitCase{"EmptyLines", {"\n\n"}, {"\n", "\n"}}, SplitCase{"NothingAtAll", {}, {}},
        SplitCase{"OnlyFinalPiece", {"x"}, {"x"}},
        SplitCase{"LongLineInPieces", {"abcdefghij", "\n"}, {"abcd", "efgh", "ij\n"}, 4},
        // "é" is C3 A9: the cut at 4 would split it, so the piece stops before it.
        SplitCase{"PieceNeverSplitsACharacter", {"abc\xC3\xA9xyz"}, {"abc", "\xC3\xA9xy", "z"}, 4}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quenlow::process
