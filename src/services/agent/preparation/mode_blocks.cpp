/*
 * Appends to a system prompt the blocks that depend on the workspace mode. append_mode_blocks
 * picks the branch; for "code" it goes through append_code_blocks, which adds the knowledge
 * catalogue, plan, goal and expert team blocks before the general code prompt. The other modes go
 * straight to the prompt service's functions. Every step only adds to the end of the same string,
 * so the order of calls is the order the model reads.
 */
#include "services/agent/preparation/mode_blocks.h"

#include <fmt/format.h>

#include <exception>
#include <system_error>

#include "services/prompt/mode_prompts.h"

namespace quenlow::services::agent {
namespace {

constexpr std::string_view kCatalogueIntro =
    "本项目已建立知识库（.quenlow/knowledge/）：知识卡片目录如下（每张卡片文件位于 "
    ".quenlow/knowledge/cards/，需要用具体知识时用 Read 工具读卡片或 "
    "Wiki，不要重新扫描整个项目）。";
constexpr std::string_view kWikiNote = " 已生成 Wiki（.quenlow/knowledge/WIKI.md，人类易读版）";
constexpr std::string_view kDefaultObjective = "完成用户当前提出的需求";

bool is_file(const std::filesystem::path& path) {
  std::error_code error;
  // A path that cannot be checked counts as no file, so the wiki note is left out instead of an
  // exception ending the prompt.
  return std::filesystem::is_regular_file(path, error);
}

void append_catalogue(std::string& prompt, const std::filesystem::path& workspace_dir,
                      const KnowledgeSource& knowledge) {
  if (workspace_dir.empty()) return;  // no workspace, no knowledge base
  std::optional<std::vector<CardSummary>> cards;
  try {
    cards = knowledge.list_cards(workspace_dir);
  } catch (const std::exception&) {
    return;  // a failed listing: no catalogue
  }
  // None and an empty list are treated alike, and the wiki is looked up only when there are cards:
  // a wiki alone adds no block.
  if (!cards || cards->empty()) return;
  prompt += knowledge_catalogue_block(*cards, is_file(knowledge.wiki_path(workspace_dir)));
}

void append_code_blocks(std::string& prompt, const AgentRunOptions& options,
                        const std::filesystem::path& workspace_dir,
                        const KnowledgeSource& knowledge) {
  append_catalogue(prompt, workspace_dir, knowledge);
  const std::string_view status = options.plan_status;
  // A confirmed plan wins over the plan-first request whatever the status says. Without one,
  // plan-first needs spec_enabled and one of the three statuses below; with any other status
  // neither block is added.
  if (options.confirmed_plan && !options.confirmed_plan->empty()) {
    prompt += fmt::format(
        "\n\n<quest_plan>\n以下为用户已确认的执行计划，请严格按计划推进，并把任务拆分映射到 "
        "TodoWrite 任务清单中逐步执行：\n{}\n</quest_plan>",
        *options.confirmed_plan);
  } else if (options.spec_enabled &&
             (status == "rejected" || status == "draft" || status == "none")) {
    prompt += kPlanFirstBlock;
  }
  // Independent of the plan branch, so a run can carry both a confirmed plan and a goal.
  if (options.goal_enabled) {
    prompt += fmt::format(
        "\n\n<quest_goal_mode>\n当前为“目标驱动”模式，用户的最终目标为：\n{}\n规则：\n1. "
        "围绕目标自主规划并持续执行，尽量少打扰用户；\n2. 每一轮回答结束时简要说明当前进度；\n3. "
        "系统会在每轮后询问目标是否达成，若未达成请继续调用工具推进；若已达成请总结交付结果。\n</"
        "quest_goal_mode>",
        default_goal_objective(options.goal_objective));
  }
  if (options.team_mode == "experts") prompt += kExpertTeamBlock;
  // Added for every code run, after the optional blocks.
  prompt::append_code_mode_prompt(prompt);
}

}  // namespace

const std::string_view kPlanFirstBlock =
    "\n\n<quest_plan_mode>\n当前为“计划优先”模式：请针对用户的需求先生成一份结构化执行计划，"
    "包含以下四部分：\n1. 需求描述：对用户需求的理解与目标；\n2. "
    "设计方案：技术方案与关键决策；\n3. "
    "任务拆分：按执行顺序列出任务清单；\n4. 验收标准：完成的标准与验证方式。\n"
    "本轮只输出计划本身，不修改任何文件、不执行任何命令。用户确认计划后才会开始执行。\n</"
    "quest_plan_mode>";

const std::string_view kExpertTeamBlock =
    "\n\n<experts_mode>\n当前为“专家团”协作模式，你是 Lead "
    "Agent（负责人）。团队包含以下专家，每个专家拥有独立上下文与工具权限：\n"
    "- researcher "
    "调研员：调研分析、代码定位、依赖梳理、环境检查、输出报告（可联网检索，不可写代码）；\n"
    "- fullstack 全栈工程师：前后端代码实现、跨栈与通用编码（全量工具）；\n"
    "- qa QA：运行测试构建、收集验证结果与证据（不可写代码）；\n"
    "- reviewer 代码审查员：代码审查、风险识别、改进建议（只读，无任何写/执行权限）；\n"
    "- debugger 调试专家：复现、定位与修复 bug，跑最小复现与回归验证；\n"
    "- operations 运维工程师：环境配置、依赖安装、构建部署与脚本；\n"
    "- generalEngineer 通用工程师：通用编码与杂项实现任务；\n"
    "- uiOperator UI 操作员：页面验证、截图检查与前端交互验证；\n"
    "- uxDesigner UX 设计师：交互与视觉方案、原型文档产出。\n"
    "工作方式：\n"
    "1. 先规划任务拆分（用 TodoWrite 维护，重依赖的任务用 depends_on 声明依赖、blocked_by "
    "标记被阻塞）；\n"
    "2. 调用 DispatchExpert 把独立子任务分派给专家，可一次分派多个（并行执行）；\n"
    "3. 汇总专家结果，做最终整合与质量把关。\n"
    "</experts_mode>";

std::string default_goal_objective(const std::optional<std::string>& goal_objective) {
  // Only a missing objective gets the default; one that is present but empty is used as it is.
  return goal_objective ? *goal_objective : std::string(kDefaultObjective);
}

std::string knowledge_catalogue_block(const std::vector<CardSummary>& cards, bool has_wiki) {
  if (cards.empty()) return {};
  std::string lines;
  // Cards beyond the limit are left out without a note, so the listing order decides which ones
  // the model sees.
  const std::size_t count = std::min(cards.size(), kCatalogueCards);
  for (std::size_t index = 0; index < count; ++index) {
    if (index > 0) lines += '\n';
    // A missing member becomes empty text and the line stays: a card with only the summary "登录流程"
    // gives "- : 登录流程".
    lines +=
        fmt::format("- {}: {}", cards[index].title.value_or(""), cards[index].summary.value_or(""));
  }
  // The wiki note continues the intro's line; the cards start on the next one.
  const std::string catalogue =
      fmt::format("{}{}\n{}", kCatalogueIntro, has_wiki ? kWikiNote : std::string_view(), lines);
  return fmt::format("\n\n<knowledge_catalog>\n{}\n</knowledge_catalog>\n", catalogue);
}

void append_mode_blocks(std::string& prompt, const AgentRunOptions& options,
                        const std::filesystem::path& workspace_dir,
                        const KnowledgeSource& knowledge) {
  // An unknown mode matches no branch and is not an error; only the poster block below can still
  // apply.
  const std::string_view mode = options.workspace_mode;
  if (mode == "code") {
    append_code_blocks(prompt, options, workspace_dir, knowledge);
  } else if (mode == "image") {
    prompt::append_image_mode_prompt(prompt);
    if (!options.image_type.empty()) {
      // The poster type goes along here because the poster block below is skipped once an image
      // type is set.
      prompt::append_image_type_prompt(prompt, options.image_type, options.poster_type);
    }
  } else if (mode == "video") {
    prompt::append_video_mode_prompt(prompt, options.video_sub_mode);
  } else if (mode == "music") {
    prompt::append_music_mode_prompt(prompt, options.music_sub_mode);
  }
  // Stands outside the mode chain, so a poster type without an image type adds its block in any
  // mode, code included.
  if (!options.poster_type.empty() && options.image_type.empty()) {
    prompt::append_poster_mode_prompt(prompt, options.poster_type);
  }
}

}  // namespace quenlow::services::agent
