/*
 * Checks that split_lines ends lines at "\n" or "\r\n", adds no empty line after a final line
 * break, and keeps a "\r" that no "\n" follows.
 */
#include "support/text/lines.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace quenlow::text {
namespace {

TEST(SplitLines, UsualSplittingRules) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(split_lines(""), Lines{});
  EXPECT_EQ(split_lines("\n"), Lines{""});
  EXPECT_EQ(split_lines("a\nb"), (Lines{"a", "b"}));
  EXPECT_EQ(split_lines("a\nb\n"), (Lines{"a", "b"}));
  EXPECT_EQ(split_lines("a\r\nb\r"), (Lines{"a", "b\r"}));
  EXPECT_EQ(split_lines("a\n\n"), (Lines{"a", ""}));
}

}  // namespace
}  // namespace quenlow::text
