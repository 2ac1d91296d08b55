// The mode blocks after the base prompt and the knowledge catalogue of code runs.
#include "services/agent/preparation/mode_blocks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/test_support.h"
#include "services/prompt/mode_prompts.h"

namespace quenlow::services::agent {
namespace {

namespace fs = std::filesystem;
using db::testing::write_text;

// Cards given by the test, as a knowledge service would answer them.
class FixedCards final : public KnowledgeSource {
 public:
  // nullopt means there is no catalogue to offer, and the prompt then gets no knowledge block.
  explicit FixedCards(std::optional<std::vector<CardSummary>> cards) : cards_(std::move(cards)) {}
  std::optional<std::vector<CardSummary>> list_cards(const fs::path&) const override {
    return cards_;
  }

 private:
  std::optional<std::vector<CardSummary>> cards_;
};

std::size_t count(const std::string& text, std::string_view piece) {
  std::size_t found = 0;
  // Moves on by one character after a hit, so overlapping matches count too: "aa" is found twice
  // in "aaa".
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++found;
  }
  return found;
}

// Takes the expected text from the real prompt builder, so these tests pin where the block stands
// and not its wording.
std::string code_block() {
  std::string block;
  prompt::append_code_mode_prompt(block);
  return block;
}

class ModeBlocksTest : public ::testing::Test {
 protected:
  // "P" stands in for the base prompt, so comparing the whole result also shows that blocks are
  // added behind it and nothing ahead of it is changed. The default FixedCards is a temporary that
  // lives until the call is over, which is long enough since only the string is returned.
  std::string blocks(const AgentRunOptions& options,
                     const KnowledgeSource& knowledge = FixedCards(std::nullopt)) {
    std::string prompt = "P";
    append_mode_blocks(prompt, options, workspace_.path(), knowledge);
    return prompt;
  }

  db::testing::TempDir workspace_;
};

TEST(FixedBlocks, HaveTheirSizes) {
  // Sizes are in bytes, and a Chinese character takes three in UTF-8, so nearly any change of
  // wording shows up here.
  EXPECT_EQ(kPlanFirstBlock.size(), 494U);
  EXPECT_EQ(kExpertTeamBlock.size(), 1333U);
}

TEST_F(ModeBlocksTest, AHundredCardsGiveEightyCatalogueLines) {
  std::vector<CardSummary> cards;
  for (int index = 0; index < 100; ++index) {
    cards.push_back({"card " + std::to_string(index), "summary " + std::to_string(index)});
  }
  AgentRunOptions options;
  options.workspace_mode = "code";
  const std::string prompt = blocks(options, FixedCards(cards));
  // The list stops at 80 lines, cards 0 to 79. The leading newline in the pattern ties each match
  // to the start of a line.
  EXPECT_EQ(count(prompt, "\n- card "), 80U);
  EXPECT_NE(prompt.find("- card 79: summary 79\n</knowledge_catalog>\n"), std::string::npos);
  EXPECT_EQ(prompt.find("card 80"), std::string::npos);
}

TEST_F(ModeBlocksTest, TheCatalogueFrameWithTheWikiNote) {
  // A card without a title or summary keeps its line, with the missing half left empty. The flag
  // adds the sentence about the wiki.
  EXPECT_EQ(knowledge_catalogue_block({{"T", std::nullopt}, {std::nullopt, "S"}}, true),
            "\n\n<knowledge_catalog>\n本项目已建立知识库（.quenlow/knowledge/）：知识卡片目录如下"
            "（每张卡片文件位于 .quenlow/knowledge/cards/，需要用具体知识时用 Read 工具读卡片或 "
            "Wiki，不要重新扫描整个项目）。 已生成 Wiki（.quenlow/knowledge/WIKI.md，人类易读版）\n"
            "- T: \n- : S\n</knowledge_catalog>\n");
  // Without cards there is no frame at all, even when a wiki exists.
  EXPECT_EQ(knowledge_catalogue_block({}, true), "");
}

TEST_F(ModeBlocksTest, CardFilesAreReadFromTheWorkspace) {
  const fs::path knowledge = workspace_.path() / ".quenlow" / "knowledge";
  fs::create_directories(knowledge / "cards");
  AgentRunOptions options;
  options.workspace_mode = "code";
  // A wiki file alone is not enough to produce a catalogue.
  write_text(knowledge / "WIKI.md", "wiki");
  EXPECT_EQ(blocks(options, *catalogue_knowledge_source()), "P" + code_block());  // no cards

  write_text(knowledge / "cards" / "a.md",
             "---\ntitle: Alpha: first\nsummary: about a\n---\n\nbody");
  write_text(knowledge / "cards" / "index_meta.json", "{}");
  write_text(knowledge / "cards" / "B.MD", "---\ntitle: ignored\n---\n");
  const std::string prompt = blocks(options, *catalogue_knowledge_source());
  // The title keeps everything after its first colon, so "Alpha: first" survives whole. As this
  // single line is followed at once by the closing tag, neither the JSON file nor the upper-case
  // .MD file was taken as a card.
  EXPECT_NE(prompt.find("人类易读版）\n- Alpha: first: about a\n</knowledge_catalog>"),
            std::string::npos);
  EXPECT_EQ(prompt.find("ignored"), std::string::npos);
}

TEST_F(ModeBlocksTest, PlanGoalAndExpertsOnlyInCodeInThatOrder) {
  AgentRunOptions options;
  // All three switches are on from the start, so in the quest and chat modes only the workspace
  // mode holds the blocks back.
  options.spec_enabled = true;
  options.goal_enabled = true;
  options.team_mode = "experts";
  options.workspace_mode = "quest";
  EXPECT_EQ(blocks(options), "P");
  options.workspace_mode = "chat";
  EXPECT_EQ(blocks(options), "P");

  options.workspace_mode = "code";
  options.plan_status = "draft";
  const std::string goal =
      "\n\n<quest_goal_mode>\n当前为“目标驱动”模式，用户的最终目标为：\n完成用户当前提出的需求\n"
      "规则：\n1. 围绕目标自主规划并持续执行，尽量少打扰用户；\n2. "
      "每一轮回答结束时简要说明当前进度；\n3. "
      "系统会在每轮后询问目标是否达成，若未达成请继续调用工具推进；若已达成请总结交付结果。\n"
      "</quest_goal_mode>";
  // The order is fixed: plan, goal, experts, then the code prompt. With no objective set, the goal
  // block shows the default one.
  EXPECT_EQ(blocks(options), "P" + std::string(kPlanFirstBlock) + goal +
                                 std::string(kExpertTeamBlock) + code_block());
}

TEST_F(ModeBlocksTest, AConfirmedPlanWinsAndAnEmptyOneCountsAsAbsent) {
  AgentRunOptions options;
  options.workspace_mode = "code";
  options.spec_enabled = true;
  options.plan_status = "draft";
  // The draft status is still set, yet the confirmed text replaces the plan-first block instead of
  // joining it.
  options.confirmed_plan = "step 1";
  EXPECT_EQ(blocks(options),
            "P\n\n<quest_plan>\n以下为用户已确认的执行计划，请严格按计划推进，并把任务拆分映射到 "
            "TodoWrite 任务清单中逐步执行：\nstep 1\n</quest_plan>" +
                code_block());
  // An empty plan falls back to the draft's block; with the status "executed" neither block
  // appears, although spec_enabled is still on.
  options.confirmed_plan = "";
  EXPECT_EQ(blocks(options), "P" + std::string(kPlanFirstBlock) + code_block());
  options.confirmed_plan.reset();
  options.plan_status = "executed";
  EXPECT_EQ(blocks(options), "P" + code_block());
}

TEST_F(ModeBlocksTest, AnEmptyObjectiveLeavesItsLineEmpty) {
  EXPECT_EQ(default_goal_objective(std::nullopt), "完成用户当前提出的需求");
  // Here empty and unset differ, unlike for the confirmed plan: only an unset objective gets the
  // default text.
  EXPECT_EQ(default_goal_objective(std::string()), "");
  AgentRunOptions options;
  options.workspace_mode = "code";
  options.goal_enabled = true;
  options.goal_objective = "";
  EXPECT_NE(blocks(options).find("用户的最终目标为：\n\n规则："), std::string::npos);
}

TEST_F(ModeBlocksTest, MediaModesAndThePosterBlock) {
  AgentRunOptions options;
  // With no workspace mode set, the poster type adds a block of its own. In image mode the same
  // value goes into the image type prompt instead, and the separate block is not added again.
  options.poster_type = "promo";
  std::string poster;
  prompt::append_poster_mode_prompt(poster, "promo");
  EXPECT_EQ(blocks(options), "P" + poster);

  options.workspace_mode = "image";
  options.image_type = "poster";
  std::string image;
  prompt::append_image_mode_prompt(image);
  prompt::append_image_type_prompt(image, "poster", "promo");
  EXPECT_EQ(blocks(options), "P" + image);

  // Clears the poster and image settings, which would otherwise carry over into the video case.
  options = {};
  options.workspace_mode = "video";
  std::string video;
  // No video or music type is set in the options, so "single" and "vocal" are the defaults being
  // checked.
  prompt::append_video_mode_prompt(video, "single");
  EXPECT_EQ(blocks(options), "P" + video);

  options.workspace_mode = "music";
  std::string music;
  prompt::append_music_mode_prompt(music, "vocal");
  EXPECT_EQ(blocks(options), "P" + music);
}

}  // namespace
}  // namespace quenlow::services::agent
