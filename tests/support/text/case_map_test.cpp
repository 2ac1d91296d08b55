#include "support/text/case_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenlow::text {
namespace {

struct LowerCase {
  std::string input;
  std::string expected;
};

TEST(CaseMapTest, LowerCasesWithFullUnicodeMappings) {
  const std::vector<LowerCase> cases = {
      {"", ""},
      {"HELLO World", "hello world"},
      {"ÀÉÎ", "àéî"},
      {"İ", "i\u0307"},  // one character becomes two
      {"I", "i"},        // no Turkish dotless i
      {"ΣΑΣ", "σας"},    // final sigma at the end of a word
      {"ΣΑΣ ΣΑΣ.", "σας σας."},
      {"Σ", "σ"},  // alone: not final
      {"AΣb", "aσb"},
      {"ẞ", "ß"},
      {"Ǆ", "ǆ"},
      {"\u212A", "k"},  // Kelvin sign
      {"C:\\Users\\ME\\项目", "c:\\users\\me\\项目"},
      {"ＡＢＣ", "ａｂｃ"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower(c.input), c.expected) << c.input;
}

TEST(CaseMapTest, IllFormedBytesBecomeReplacementCharacters) {
  EXPECT_EQ(to_lower("A\xFF\xC3\x80"), "a\xEF\xBF\xBD\xC3\xA0");
}

TEST(CaseMapTest, AsciiLowerCasingLeavesOtherBytesAlone) {
  EXPECT_EQ(to_ascii_lower("ÀBC-xyz_09"), "Àbc-xyz_09");
  EXPECT_TRUE(equals_ignore_ascii_case("Content-Type", "content-TYPE"));
  EXPECT_FALSE(equals_ignore_ascii_case("É", "é"));
  EXPECT_FALSE(equals_ignore_ascii_case("abc", "abcd"));
}

}  // namespace
}  // namespace quenlow::text
