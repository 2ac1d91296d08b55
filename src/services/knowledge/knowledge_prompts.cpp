/*
 * Builds the two prompts by placing caller-supplied text between a fixed introduction and fixed
 * output rules.
 */
#include "services/knowledge/knowledge_prompts.h"

namespace quenlow::services::knowledge {
namespace {

constexpr std::string_view kCardIntro =
    "你是知识卡片生成引擎。请阅读以下项目文件，为每个文件/模块提炼一张知识卡片。\n"
    "\n"
    "## 源文件\n";

// The `json` delimiter is needed because the schema holds a parenthesis directly followed by a
// quote, which would end a plain raw string early. Adjacent literals join without a separator, so
// the schema reaches the model as one line.
constexpr std::string_view kCardRules =
    "\n"
    "\n"
    "## 输出要求\n"
    "1. 知识卡片面向 AI：高信息密度、精确、无冗余修饰——列清职责、关键函数/类、数据流、坑与约定。\n"
    "2. 每个逻辑模块（可能是多个文件）产出一张卡片；琐碎文件可以合并，不要为每个文件强制出卡。\n"
    "3. 输出严格 JSON（不要 markdown 代码块）：\n"
    R"json({"cards":[{"slug":"英文短标识","title":"卡片标题","module":"所属模块",)json"
    R"json("category":"分类(如 服务/组件/数据/配置)","summary":"一句话摘要",)json"
    R"json("source":"代表性源文件相对路径","body":"卡片正文（高密度 markdown）"}]})json";

constexpr std::string_view kWikiIntro =
    "你是技术文档作者。以下是项目的知识卡片清单（每张卡片一句话摘要）。请为人类读者写一份项目 "
    "Wiki。\n"
    "\n"
    "## 知识卡片清单\n";

// The leading newlines keep the heading apart from the last catalogue line.
constexpr std::string_view kWikiRules =
    "\n"
    "\n"
    "## 写作要求\n"
    "1. 面向人类：分层目录结构、通俗易懂的解释、必要的背景与示例，避免 AI "
    "风格的条目式高密度罗列。\n"
    "2. 结构：项目概览 → 架构总览 → 模块详解（按主题聚合）→ 常见任务指引 → 注意事项/坑。\n"
    "3. 直接输出 Markdown 正文（不要代码块围栏、不要前后缀说明）。";

// The middle part is inserted as it stands, with no escaping and no length limit.
std::string around(std::string_view intro, std::string_view middle, std::string_view rules) {
  std::string prompt;
  prompt.reserve(intro.size() + middle.size() + rules.size());
  prompt.append(intro).append(middle).append(rules);
  return prompt;
}

}  // namespace

std::string card_prompt(std::string_view file_sections) {
  return around(kCardIntro, file_sections, kCardRules);
}

std::string wiki_prompt(std::string_view card_lines) {
  return around(kWikiIntro, card_lines, kWikiRules);
}

}  // namespace quenlow::services::knowledge
