/*
 * Runs one table of patterns and texts through wildmatch twice, without and with
 * kWildmatchPathname, and compares each answer with its own column. The flag decides how wildcards
 * treat slashes, so many rows have the same answer in both columns and the slash rows show where
 * they part. The other rows cover backslash escapes, bracket classes, named classes such as
 * [:digit:] and patterns with many stars. The rules differ from those of Pattern: here a backslash
 * escapes, and ^ negates a class as ! does.
 */
#include "support/glob/wildmatch.h"

#include <gtest/gtest.h>

#include <string>

namespace quenlow::glob {
namespace {

// One row holds both expected answers, so a change to slash handling can be judged side by side
// for the same pattern and text.
struct WildCase {
  const char* name;
  std::string pattern;
  std::string text;
  bool plain;     // without kWildmatchPathname
  bool pathname;  // with it
};

class WildmatchTest : public ::testing::TestWithParam<WildCase> {};

// Both checks are EXPECTs with a label, so a failing row tells which mode is wrong, and the second
// mode still runs after the first fails.
TEST_P(WildmatchTest, MatchesAsGitDoes) {
  const auto& row = GetParam();
  EXPECT_EQ(wildmatch(row.pattern, row.text, kWildmatchNone), row.plain) << "plain";
  EXPECT_EQ(wildmatch(row.pattern, row.text, kWildmatchPathname), row.pathname) << "pathname";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WildmatchTest,
    ::testing::Values(
        WildCase{"Literal", "foo", "foo", true, true},
        WildCase{"LiteralMiss", "foo", "bar", false, false}, WildCase{"Empty", "", "", true, true},
        WildCase{"Questions", "???", "foo", true, true},
        WildCase{"TooFewQuestions", "??", "foo", false, false},
        WildCase{"Star", "*", "foo", true, true}, WildCase{"StarSuffix", "f*", "foo", true, true},
        WildCase{"StarWrongEnd", "*f", "foo", false, false},
        WildCase{"StarsAround", "*ob*a*r*", "foobar", true, true},
        WildCase{"StarRepeats", "*ab", "aaaaaaabababab", true, true},
        WildCase{"EscapedStar", "foo\\*", "foo*", true, true},
        WildCase{"EscapedStarNotWild", "foo\\*bar", "foobar", false, false},
        WildCase{"EscapedBackslash", "f\\\\oo", "f\\oo", true, true},
        WildCase{"LoneBackslash", "\\", "\\", false, false},
        WildCase{"ClassAndQuestion", "*[al]?", "ball", true, true},
        WildCase{"ClassIsOneChar", "[ten]", "ten", false, false},
        WildCase{"StarStarNegatedClass", "**[!te]", "ten", true, true},
        WildCase{"StarStarNegatedClassMiss", "**[!ten]", "ten", false, false},
        WildCase{"Range", "t[a-g]n", "ten", true, true},
        WildCase{"NegatedRange", "t[!a-g]n", "ton", true, true},
        WildCase{"CaretNegates", "t[^a-g]n", "ton", true, true},
        WildCase{"CloseBracketFirst", "a[]]b", "a]b", true, true},
        WildCase{"CloseBracketAndDash", "a[]-]b", "a-b", true, true},
        WildCase{"CloseBracketAndDashMiss", "a[]-]b", "aab", false, false},
        WildCase{"CloseBracketRange", "a[]a-]b", "aab", true, true},
        WildCase{"EscapedBackslashStartsRange", "[\\\\-^]", "]", true, true},
        WildCase{"EscapedCloseBracket", "[\\]]", "]", true, true},
        WildCase{"EscapedCloseBracketOneChar", "[\\]]", "\\]", false, false},
        WildCase{"UnclosedBracket", "[", "[", false, false},
        WildCase{"UnclosedAfterText", "a[", "a[", false, false},
        WildCase{"StarCrossesSlashOnlyWhenPlain", "foo*bar", "foo/baz/bar", true, false},
        WildCase{"StarStarInsideNameIsStar", "foo**bar", "foo/baz/bar", true, false},
        WildCase{"QuestionNeverSlashInPathname", "foo?bar", "foo/bar", true, false},
        WildCase{"ClassNeverSlashInPathname", "foo[/]bar", "foo/bar", true, false},
        WildCase{"StarStarSlashOneFolder", "foo/**/bar", "foo/baz/bar", true, true},
        WildCase{"StarStarSlashNoFolder", "foo/**/bar", "foo/bar", false, true},
        WildCase{"StarStarSlashManyFolders", "foo/**/bar", "foo/b/a/z/bar", true, true},
        WildCase{"LeadingStarStarNoFolder", "**/foo", "foo", false, true},
        WildCase{"LeadingStarStarFolders", "**/foo", "x/y/foo", true, true},
        WildCase{"TrailingStarStar", "foo/**", "foo/x/y", true, true},
        WildCase{"TrailingStarStarNotItself", "foo/**", "foo", false, false},
        WildCase{"StarSlashOneLevel", "*/foo", "x/y/foo", true, false},
        WildCase{"ManyStarsAndSlashes", "XXX/*/*/*/*/*/*/12/*/*/*/m/*/*/*",
                 "XXX/adobe/courier/bold/o/normal//12/120/75/75/m/70/iso8859/1", true, true},
        WildCase{"StarStarThenStars", "**/*a*b*g*n*t",
                 "abcd/abcdefg/abcdefghijk/abcdefghijklmnop.txt", true, true},
        WildCase{"ThreeStarsFourLevels", "*/*/*", "foo/bb/aa/rr", true, false},
        WildCase{"StarStarsFourLevels", "**/**/**", "foo/bb/aa/rr", true, true},
        WildCase{"Classes", "[[:alpha:]][[:digit:]][[:upper:]]", "a1B", true, true},
        WildCase{"ClassesUnion", "[[:digit:][:upper:][:space:]]", "A", true, true},
        WildCase{"ClassesUnionMiss", "[[:digit:][:upper:][:space:]]", "a", false, false},
        WildCase{"UnknownClassAborts", "[[:digit:][:upper:][:spaci:]]", "1", false, false},
        WildCase{"ClassesBetweenRanges", "[a-c[:digit:]x-z]", "y", true, true},
        WildCase{"ClassesBetweenRangesMiss", "[a-c[:digit:]x-z]", "q", false, false},
        WildCase{"Dashes", "-*-*-*-*-*-*-12-*-*-*-m-*-*-*",
                 "-adobe-courier-bold-o-normal--12-120-75-75-m-70-iso8859-1", true, true}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quenlow::glob
