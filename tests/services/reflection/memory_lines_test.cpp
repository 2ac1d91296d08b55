// Memory texts as lines and the model's actions on them; the model's answer read.
#include "services/reflection/memory_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/reflection/reflection_output.h"

namespace quenlow::services::reflection {
namespace {

using Lines = std::vector<std::string>;
using Actions = std::vector<records::ReflectionAction>;

// Checks the text side of reflection without files or a server: text becomes lines, actions change
// those lines in place, and lines become text again, while the model's raw answer is read into one
// list of actions for the memory and one for the profile. Splitting takes off the carriage returns
// and the empty piece after a final line break, so joining does not bring a closing newline back.
// The table rows run their actions in order over one list of lines, and both the lines left and
// the returned count must match.
TEST(MemoryLines, SplitAndJoin) {
  EXPECT_EQ(split_lines("a\r\nb\n\nc\n"), (Lines{"a", "b", "", "c"}));
  EXPECT_EQ(split_lines(""), Lines{});
  EXPECT_EQ(split_lines("\n"), Lines{""});
  EXPECT_EQ(join_lines({"a", "", "b"}), "a\n\nb");
  EXPECT_EQ(join_lines({}), "");
}

struct ActionCase {
  std::string name;
  Lines lines;
  Actions actions;
  // With false, an update is handled as an add, so no existing line is replaced.
  bool honour_updates;
  Lines expected;
  // Counts the actions that changed something, not the lines touched: a remove that takes out
  // three lines counts 1.
  int changes;
};

class Actions_ : public ::testing::TestWithParam<ActionCase> {};

TEST_P(Actions_, ChangeTheLines) {
  // A copy, since the actions edit the lines in place and the parameter is const.
  Lines lines = GetParam().lines;
  EXPECT_EQ(apply_reflection_actions(lines, GetParam().actions, GetParam().honour_updates),
            GetParam().changes);
  EXPECT_EQ(lines, GetParam().expected);
}

// An update looks for the first six characters of its content, here 部署服务器在, and replaces only the
// first line holding them, so the third line stays although it matches too. An add is skipped when
// its text already occurs inside a line, as "Rust" does. In the last row the first add counts 1,
// the repeated add 0 and the remove 1, which gives 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, Actions_,
    ::testing::Values(
        ActionCase{"Add", {"# 记忆"}, {{"add", " 用 Rust "}}, true, {"# 记忆", "- 用 Rust"}, 1},
        ActionCase{
            "AddKnownFact", {"- 项目用 Rust 写"}, {{"add", "Rust"}}, true, {"- 项目用 Rust 写"}, 0},
        ActionCase{"NoActionMeansAdd", {}, {{"", "x"}}, true, {"- x"}, 1},
        ActionCase{"UnknownWordMeansAdd", {}, {{"ADD", "x"}}, true, {"- x"}, 1},
        ActionCase{"BlankContentSkipped", {"a"}, {{"remove", "  "}}, true, {"a"}, 0},
        ActionCase{"RemoveEveryLineHoldingIt",
                   {"- a1", "b", "- a2", "a3"},
                   {{"remove", "a"}},
                   true,
                   {"b"},
                   1},
        ActionCase{"RemoveNothing", {"b"}, {{"remove", "zzz"}}, true, {"b"}, 0},
        ActionCase{"UpdateByTheFirstSixCharacters",
                   {"", "- 部署服务器在北京机房", "- 部署服务器在北京"},
                   {{"update", "部署服务器在上海机房"}},
                   true,
                   {"", "- 部署服务器在上海机房", "- 部署服务器在北京"},
                   1},
        ActionCase{"UpdateWithoutMatchAppends",
                   {"a"},
                   {{"update", "brand new"}},
                   true,
                   {"a", "- brand new"},
                   1},
        ActionCase{"UpdateInTheProfileIsAnAdd",
                   {"- likes tea"},
                   {{"update", "likes tea"}},
                   false,
                   {"- likes tea"},
                   0},
        ActionCase{"LaterActionsSeeEarlierOnes",
                   {},
                   {{"add", "x"}, {"add", "x"}, {"remove", "x"}},
                   true,
                   {},
                   2}),
    [](const auto& row) { return row.param.name; });

TEST(ReflectionOutput, ReadsFencedObjectsArraysAndProse) {
  const auto fenced = parse_reflection_output(
      "```json\n{\"memory\":[{\"action\":\"add\",\"content\":\"a\"}],\"extra\":1}\n```");
  ASSERT_TRUE(fenced);
  ASSERT_EQ(fenced->memory.size(), 1U);
  EXPECT_EQ(fenced->memory[0].content, "a");
  EXPECT_TRUE(fenced->profile.empty());

  // In the array form the position decides: the first list is the memory, the second the profile.
  // A missing action stays empty, which the actions above treat as an add.
  const auto array = parse_reflection_output(R"([[], [{"content":"p"}]])");
  ASSERT_TRUE(array);
  ASSERT_EQ(array->profile.size(), 1U);
  EXPECT_EQ(array->profile[0].action, "");

  const auto prose = parse_reflection_output("Nothing worth keeping today.");
  ASSERT_TRUE(prose);
  EXPECT_TRUE(prose->memory.empty() && prose->profile.empty());

  // An answer cut off inside a string is still read, and keeps the text received so far.
  const auto cut = parse_reflection_output(R"({"memory":[{"action":"add","content":"half)");
  ASSERT_TRUE(cut);
  ASSERT_EQ(cut->memory.size(), 1U);
  EXPECT_EQ(cut->memory[0].content, "half");

  // Unlike prose, which reads as an empty output, valid JSON of the wrong shape is refused: a bare
  // string or number, a null list, or an array of three lists.
  EXPECT_FALSE(parse_reflection_output("\"just a string\""));
  EXPECT_FALSE(parse_reflection_output("42"));
  EXPECT_FALSE(parse_reflection_output(R"({"memory":null})"));
  EXPECT_FALSE(parse_reflection_output(R"([[], [], []])"));
}

}  // namespace
}  // namespace quenlow::services::reflection
