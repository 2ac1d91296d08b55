#include "services/command_safety/command_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenlow::services::command_safety {
namespace {

TEST(CommandWordsTest, SegmentsWordsSubstitutionsAndUnquoting) {
  EXPECT_EQ(split_segments(" a && b ;c|d\n\re "),
            (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(split_segments("x \"y;z\" 'p|q' r\\&s"),
            (std::vector<std::string>{"x \"y;z\" 'p|q' r\\&s"}));
  EXPECT_EQ(split_words("  a\t\"b c\"  'd e'f\u3000g "),
            (std::vector<std::string>{"a", "\"b c\"", "'d e'f", "g"}));
  EXPECT_EQ(split_words("a\\ b"), (std::vector<std::string>{"a\\", "b"}));
  EXPECT_EQ(command_substitutions("a $(b (c) d) \"$(e)\" '$(f)' `g` \\$(h)"),
            (std::vector<std::string>{"b (c) d", "e", "g"}));
  EXPECT_EQ(unquote("\"a \\\"b\\\" \\x\"'c d'\\ e", QuoteRules::kPosix), "a \"b\" \\xc d e");
  EXPECT_EQ(unquote("\"C:\\dir\\rm.exe\" 'x'", QuoteRules::kCmd), "C:\\dir\\rm.exe 'x'");
  EXPECT_EQ(unquote("'Remove-Item' \"C:\\x\"", QuoteRules::kPowerShell), "Remove-Item C:\\x");
}

}  // namespace
}  // namespace quenlow::services::command_safety
