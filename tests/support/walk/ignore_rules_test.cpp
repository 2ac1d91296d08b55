/*
 * Checks how the text of one ignore file decides about one path, with a table of rules and
 * expected results. No row touches the disk: the rules are parsed from a string and the path is
 * only text.
 */
#include "support/walk/ignore_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace quenlow::walk {
namespace {

// `path` is relative to the folder the rules belong to. `is_dir` has to be given because nothing
// on disk is looked up, and rules ending in a slash depend on it.
struct RuleCase {
  const char* name;
  std::string file;
  std::string path;
  bool is_dir;
  RuleMatch expected;
};

class IgnoreRulesTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(IgnoreRulesTest, MatchesAsGitDoes) {
  const auto& row = GetParam();
  EXPECT_EQ(IgnoreRules::parse(row.file).match(row.path, row.is_dir), row.expected);
}

// kWhitelist means that a negated rule decided, while kNone means that no rule matched. The two
// stay apart so that a negation can be told from silence.
constexpr auto kNone = RuleMatch::kNone;
constexpr auto kIgnore = RuleMatch::kIgnore;
constexpr auto kWhitelist = RuleMatch::kWhitelist;

INSTANTIATE_TEST_SUITE_P(
    Cases, IgnoreRulesTest,
    ::testing::Values(
        RuleCase{"NameAtAnyDepth", "*.log\n", "a/b/c.log", false, kIgnore},
        RuleCase{"NameNoMatch", "*.log\n", "a/b/c.txt", false, kNone},
        RuleCase{"LastRuleWins", "*.log\n!keep.log\n", "x/keep.log", false, kWhitelist},
        RuleCase{"LaterIgnoreBeatsEarlierNegation", "!keep.log\n*.log\n", "keep.log", false,
                 kIgnore},
        RuleCase{"LeadingSlashAnchors", "/build\n", "build", true, kIgnore},
        RuleCase{"LeadingSlashNotDeeper", "/build\n", "src/build", true, kNone},
        RuleCase{"MiddleSlashAnchors", "doc/*.txt\n", "doc/a.txt", false, kIgnore},
        RuleCase{"MiddleSlashNotDeeper", "doc/*.txt\n", "x/doc/a.txt", false, kNone},
        RuleCase{"StarNotAcrossFolders", "doc/*.txt\n", "doc/sub/a.txt", false, kNone},
        RuleCase{"TrailingSlashFoldersOnly", "build/\n", "build", false, kNone},
        RuleCase{"TrailingSlashFolder", "build/\n", "x/build", true, kIgnore},
        RuleCase{"LeadingStarStar", "**/tmp\n", "a/b/tmp", false, kIgnore},
        RuleCase{"StarStarInMiddle", "a/**/b\n", "a/x/y/b", false, kIgnore},
        RuleCase{"StarStarInMiddleNoFolder", "a/**/b\n", "a/b", false, kIgnore},
        RuleCase{"TrailingStarStar", "sub/**\n", "sub/x/y", false, kIgnore},
        RuleCase{"TrailingStarStarNotTheFolder", "sub/**\n", "sub", true, kNone},
        RuleCase{"CommentAndBlank", "# *.c\n\n", "a.c", false, kNone},
        RuleCase{"EscapedHash", "\\#hash\n", "#hash", false, kIgnore},
        RuleCase{"EscapedBang", "\\!bang\n", "!bang", false, kIgnore},
        RuleCase{"TrailingBlanksDropped", "name   \n", "name", false, kIgnore},
        RuleCase{"EscapedTrailingBlankKept", "name\\ \n", "name ", false, kIgnore},
        RuleCase{"EscapedTrailingBlankNeeded", "name\\ \n", "name", false, kNone},
        RuleCase{"CrLfEndings", "*.o\r\n", "x.o", false, kIgnore},
        RuleCase{"ByteOrderMark", "\xEF\xBB\xBF*.o\n", "x.o", false, kIgnore},
        RuleCase{"NoFinalNewline", "*.o", "x.o", false, kIgnore},
        RuleCase{"CaseSensitive", "*.O\n", "x.o", false, kNone},
        RuleCase{"DirOnlyRuleSkippedForFiles", "x\n!x/\n", "x", false, kIgnore},
        RuleCase{"Class", "[ab].c\n", "b.c", false, kIgnore},
        RuleCase{"QuestionOneChar", "?.md\n", "ab.md", false, kNone},
        RuleCase{"LiteralPrefixThenWildcard", "src/*/x*\n", "src/a/xy", false, kIgnore},
        RuleCase{"LiteralPathExact", "a/b\n", "a/b", false, kIgnore},
        RuleCase{"LiteralPathLonger", "a/b\n", "a/bc", false, kNone}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quenlow::walk
