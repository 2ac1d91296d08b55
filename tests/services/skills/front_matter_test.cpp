/*
 * Checks two functions with tables of cases: parse_front_matter turns a text into a map of keys
 * and values, and front_matter_description picks a description out of such a map. Each row gives
 * an input and the whole expected result, so a key too many fails a row as surely as a missing
 * one. The rows pin a lenient reader: bad lines are skipped, and a text without an opener gives an
 * empty map.
 */
#include "services/skills/front_matter.h"

#include <gtest/gtest.h>

namespace quenlow::services::skills {
namespace {

struct FrontMatterCase {
  // Becomes the last part of the test's name, so it must be unique in its table and hold only
  // letters, digits and underscores.
  const char* name;
  std::string text;
  FrontMatter expected;
};

class FrontMatterTest : public ::testing::TestWithParam<FrontMatterCase> {};

TEST_P(FrontMatterTest, Parses) {
  EXPECT_EQ(parse_front_matter(GetParam().text), GetParam().expected);
}

// In FourHyphensDoNotClose the line ---- is no closer and has no colon, so it is passed over and
// b: 2 is still read. In ModesValue only the quotes at the two ends go; the inner ones stay in the
// value.
const FrontMatterCase kCases[] = {
    {"Plain", "---\nname: A\n---\n# Body\nkey: not read\n", {{"name", "A"}}},
    {"CrLf", "---\r\nname: A\r\nversion: 2\r\n---\r\nbody\r\n", {{"name", "A"}, {"version", "2"}}},
    {"NoCloserReadsToTheEnd",
     "  ---  \nname: A\ndescription: d",
     {{"name", "A"}, {"description", "d"}}},
    {"EmptyText", "", {}},
    {"NoOpener", "name: A\n---\n", {}},
    {"BlankLineBeforeOpener", "\n---\nname: A\n---\n", {}},
    {"ByteOrderMarkBeforeOpener", "\xEF\xBB\xBF---\nname: A\n---\n", {}},
    {"LoneCarriageReturnEndsNoLine", "---\rname: A\n---\n", {}},
    {"LinesWithoutColonEmptyLinesEmptyKeys",
     "---\njust text\n\n: no key\n  :  \nA:\n---\n",
     {{"A", ""}}},
    {"DuplicatesLastWins", "---\nname: A\nname: B\n---\n", {{"name", "B"}}},
    {"ColonInValue",
     "---\nurl: https://x.example:8080/a:b\n---\n",
     {{"url", "https://x.example:8080/a:b"}}},
    {"DoubleQuotesAllStripped", "---\nname: \"\"A\"\"\n---\n", {{"name", "A"}}},
    {"SingleQuotesStay", "---\nname: 'A'\n---\n", {{"name", "'A'"}}},
    {"QuotesAroundBlanksKeepTheBlanks", "---\nname: \" A \"\n---\n", {{"name", " A "}}},
    {"KeyCaseAndInnerSpaceKept", "---\n  Name  :  a  b  \n---\n", {{"Name", "a  b"}}},
    {"FourHyphensDoNotClose", "---\na: 1\n----\n- - -\nb: 2\n", {{"a", "1"}, {"b", "2"}}},
    {"UnicodeSpaceTrimmed", "\u3000---\u3000\nname:\u3000甲\u3000\n---\n", {{"name", "甲"}}},
    {"ModesValue", "---\nmodes: \"code\", \"chat\"\n---\n", {{"modes", "code\", \"chat"}}},
};

INSTANTIATE_TEST_SUITE_P(Texts, FrontMatterTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

struct DescriptionCase {
  const char* name;
  FrontMatter front_matter;
  // No value when neither key is there, and also when description_zh is present but blank: it is
  // chosen first and does not fall back to description.
  std::optional<std::string> expected;
};

class DescriptionTest : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(DescriptionTest, Picks) {
  EXPECT_EQ(front_matter_description(GetParam().front_matter), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Maps, DescriptionTest,
    ::testing::Values(DescriptionCase{"OnlyDescription", {{"description", "d"}}, "d"},
                      DescriptionCase{
                          "ChineseFirst", {{"description_zh", "A"}, {"description", "d"}}, "A"},
                      DescriptionCase{"EmptyChineseHidesTheOther",
                                      {{"description_zh", ""}, {"description", "d"}},
                                      std::nullopt},
                      DescriptionCase{"Empty", {}, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quenlow::services::skills
