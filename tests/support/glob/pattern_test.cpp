/*
 * Compiles glob patterns and checks three things: the error text for malformed ones, whole-text
 * matching for valid ones, and the properties that tell a literal pattern from one with wildcards.
 * Errors and matches are tables of rows run through parameterized tests, where each row's name
 * becomes the test's name. The last tests cover escape, which turns a plain path into a pattern
 * that matches just that path.
 */
#include "support/glob/pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace quenlow::glob {
namespace {

struct ErrorCase {
  // Becomes part of the test name, so it must be unique in its table and made of letters and
  // digits.
  const char* name;
  std::string pattern;
  std::string message;
};

class PatternErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(PatternErrorTest, NamesThePositionAndReason) {
  try {
    // Compiling happens in the constructor; reaching the next line means that the malformed
    // pattern was accepted.
    Pattern pattern(GetParam().pattern);
    FAIL() << "compiled";
  } catch (const PatternError& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatternErrorTest,
    ::testing::Values(
        ErrorCase{"StarStarAfterName", "a**",
                  "Pattern syntax error near position 0: recursive wildcards must form a single "
                  "path component"},
        ErrorCase{"StarStarInFullPath", "/ws/a**",
                  "Pattern syntax error near position 4: recursive wildcards must form a single "
                  "path component"},
        ErrorCase{"StarStarBeforeName", "a/**b",
                  "Pattern syntax error near position 4: recursive wildcards must form a single "
                  "path component"},
        ErrorCase{"ThreeStars", "a/***",
                  "Pattern syntax error near position 4: wildcards are either regular `*` or "
                  "recursive `**`"},
        ErrorCase{"UnclosedClass", "src/[ab",
                  "Pattern syntax error near position 4: invalid range pattern"},
        ErrorCase{"EmptyClass", "[]",
                  "Pattern syntax error near position 0: invalid range pattern"},
        ErrorCase{"EmptyNegatedClass", "x[!]",
                  "Pattern syntax error near position 1: invalid range pattern"},
        // Positions count characters, not bytes.
        ErrorCase{"PositionInCharacters", "中文/a**",
                  "Pattern syntax error near position 3: recursive wildcards must form a single "
                  "path component"}),
    [](const auto& row) { return std::string(row.param.name); });

struct MatchCase {
  const char* name;
  std::string pattern;
  std::string text;
  bool matches;
};

class PatternMatchTest : public ::testing::TestWithParam<MatchCase> {};

// The pattern must cover the text from end to end: "?.rs" does not match "ab.rs", although the end
// of that text would fit.
TEST_P(PatternMatchTest, MatchesWholeText) {
  EXPECT_EQ(Pattern(GetParam().pattern).matches(GetParam().text), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatternMatchTest,
    ::testing::Values(MatchCase{"Literal", "a.rs", "a.rs", true},
                      MatchCase{"CaseSensitive", "*.rs", "A.RS", false},
                      MatchCase{"StarSuffix", "*.rs", "main.rs", true},
                      MatchCase{"StarMatchesLeadingDot", "*", ".hidden", true},
                      MatchCase{"StarMatchesEmpty", "a*", "a", true},
                      MatchCase{"StarCrossesSlash", "a*b", "a/x/b", true},
                      MatchCase{"QuestionOneChar", "?.rs", "中.rs", true},
                      MatchCase{"QuestionNotTwo", "?.rs", "ab.rs", false},
                      MatchCase{"Class", "[abc].txt", "b.txt", true},
                      MatchCase{"ClassRange", "[a-c]1", "c1", true},
                      MatchCase{"ClassRangeMiss", "[a-c]1", "d1", false},
                      MatchCase{"NegatedClass", "[!a-c]1", "d1", true},
                      MatchCase{"NegatedClassMiss", "[!a-c]1", "a1", false},
                      MatchCase{"BracketFirstIsLiteral", "[]]", "]", true},
                      MatchCase{"NegatedBracketFirstIsLiteral", "[!]]", "a", true},
                      MatchCase{"DashAtEndIsLiteral", "[a-]", "-", true},
                      MatchCase{"CaretIsNotNegation", "[^a]", "^", true},
                      MatchCase{"RecursiveWholePath", "src/**/*.ts", "src/a/b/c.ts", true},
                      MatchCase{"RecursiveZeroFolders", "src/**/*.ts", "src/c.ts", true},
                      MatchCase{"InvalidUtf8NeverMatches", "*", "\xFF", false},
                      MatchCase{"Backtracking", "*a*b*c", "xaxbxbxc", true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PatternTest, LiteralPatternsAreKnown) {
  EXPECT_TRUE(Pattern("src").is_literal());
  EXPECT_EQ(Pattern("src").literal(), "src");
  EXPECT_TRUE(Pattern("").is_literal());
  EXPECT_FALSE(Pattern("s?c").is_literal());
  EXPECT_FALSE(Pattern("s[rt]c").is_literal());
  EXPECT_FALSE(Pattern("s[!r]c").is_literal());
  // The escaped form is "we[[]ir[]]d[*][?]". A class holding one character counts as literal text,
  // and literal() gives back the unescaped name. A negated class such as [!r] does not count,
  // since it fits many characters.
  EXPECT_TRUE(Pattern(escape("we[ir]d*?")).is_literal());
  EXPECT_EQ(Pattern(escape("we[ir]d*?")).literal(), "we[ir]d*?");
  EXPECT_TRUE(Pattern("**").is_recursive());
  EXPECT_TRUE(Pattern(".*").starts_with_literal_dot());
}

TEST(PatternTest, EscapeMakesMetacharactersLiteral) {
  EXPECT_EQ(escape("/ws/[x]*?"), "/ws/[[]x[]][*][?]");
  std::string folder = "/tmp/a[1]*b?";
  Pattern pattern(escape(folder) + "/*.rs");
  EXPECT_TRUE(pattern.matches(folder + "/x.rs"));
  // Unescaped, the folder pattern would match this path: [1] takes 1, * takes x and the final ?
  // takes the question mark.
  EXPECT_FALSE(pattern.matches("/tmp/a1xb?/x.rs"));
}

}  // namespace
}  // namespace quenlow::glob
