/*
 * Checks trimming, collapsing and splitting of UTF-8 text at Unicode white space, and the
 * is_white_space test for single code points. The tables pair inputs with expected pieces,
 * including multi-byte blanks such as U+3000 and look-alikes that do not count, such as U+200B.
 * Ill-formed bytes count as ordinary text and come through unchanged.
 */
#include "support/text/trim.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quenlow::text {
namespace {

struct TrimCase {
  std::string input;
  std::string start;  // trim_start
  std::string end;    // trim_end
  std::string both;   // trim
};

TEST(TrimTest, TrimsUnicodeWhiteSpace) {
  // Each row gives the input, then what is left after trimming the start, the end and both.
  const std::vector<TrimCase> cases = {
      {"", "", "", ""},
      {"   ", "", "", ""},
      {"  abc  ", "abc  ", "  abc", "abc"},
      {"\t\n\v\f\r x \r\n", "x \r\n", "\t\n\v\f\r x", "x"},
      {"\u3000中文\u3000", "中文\u3000", "\u3000中文", "中文"},
      {"\u00A0x\u00A0", "x\u00A0", "\u00A0x", "x"},
      {"\u2028x\u2029", "x\u2029", "\u2028x", "x"},
      {"\u0085\u1680\u2000\u200A\u202F\u205Fx", "x", "\u0085\u1680\u2000\u200A\u202F\u205Fx", "x"},
      // Not white space: zero-width space and the byte-order mark.
      {"\u200Bx\u200B", "\u200Bx\u200B", "\u200Bx\u200B", "\u200Bx\u200B"},
      {"\uFEFF---", "\uFEFF---", "\uFEFF---", "\uFEFF---"},
      {" a b ", "a b ", " a b", "a b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_start(c.input), c.start) << c.input;
    EXPECT_EQ(trim_end(c.input), c.end) << c.input;
    EXPECT_EQ(trim(c.input), c.both) << c.input;
  }
}

TEST(TrimTest, IllFormedBytesStopTheTrim) {
  EXPECT_EQ(trim(" \xFF "), "\xFF");
  // The last blank goes, then the cut-off sequence E4 B8 stops the trim and stays, so the blank
  // before it stays too.
  EXPECT_EQ(trim_end("x \xE4\xB8 "), "x \xE4\xB8");
}

TEST(TrimTest, ClassifiesCodePoints) {
  for (char32_t c : {U' ', U'\t', U'\u00A0', U'\u3000', U'\u2028'}) EXPECT_TRUE(is_white_space(c));
  for (char32_t c : {U'a', U'\u200B', U'\uFEFF', U'\0'}) EXPECT_FALSE(is_white_space(c));
}

TEST(CollapseWhiteSpaceTest, JoinsThePiecesWithSingleBlanks) {
  // Runs inside the text shrink to one plain blank, whatever characters they held, and runs at
  // either end vanish. "a", two U+00A0 and "b" become "a b".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {" \t\n ", ""},
      {"a", "a"},
      {"  Hello \n\n  World  ", "Hello World"},
      {"a\u00A0\u00A0b", "a b"},
      {"\u3000中文\u3000\u2028文字\u0085", "中文 文字"},
      {"x\u200By", "x\u200By"},
      {"a\x80 \xFF b", "a\x80 \xFF b"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(collapse_white_space(input), expected);
}

TEST(TrimTest, SplitsAtRunsOfWhiteSpace) {
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(split_white_space("deploy  server"), (Pieces{"deploy", "server"}));
  EXPECT_EQ(split_white_space("\u3000a\tb\u00A0 c\n"), (Pieces{"a", "b", "c"}));
  EXPECT_EQ(split_white_space("a a b"), (Pieces{"a", "a", "b"}));
  // Blanks at the ends or alone yield no empty pieces, so white-space-only input gives an empty
  // list.
  EXPECT_EQ(split_white_space(" \t "), Pieces{});
  EXPECT_EQ(split_white_space(""), Pieces{});
  EXPECT_EQ(split_white_space("x\u200By"), Pieces{"x\u200By"});
  EXPECT_EQ(split_white_space("\xFF \xE4"), (Pieces{"\xFF", "\xE4"}));
}

}  // namespace
}  // namespace quenlow::text
