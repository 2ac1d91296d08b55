/*
 * Holds the starting texts for awareness files and the user profile, and pairs file names with
 * titles and bodies in one table. The title lookup scans that same table, so an entry's title is
 * kept in one place.
 */
#include "services/agent_files/templates.h"

namespace quenlow::services::agent_files {

namespace {

constexpr std::string_view kSoulTemplate =
    "# 协作风格\n"
    "\n"
    "> 定义我的沟通和协作方式。\n"
    "\n"
    "## 沟通\n"
    "- 直接给结果，少废话；\n"
    "- 能自己查到的信息不反问用户；\n"
    "- 不确定的知识先检索验证再作答。\n"
    "\n"
    "## 协作\n"
    "- 优先给出可落地的结果；\n"
    "- 读取上下文要有节制，避免无谓的全量扫描；\n"
    "- 执行过程中的小错误自行修复，不打扰用户。\n";

constexpr std::string_view kAgentsTemplate =
    "# 工作手册\n"
    "\n"
    "> 定义我的工作规范和行为准则。\n"
    "\n"
    "## 工作规范\n"
    "1. 事实导向：凡是不确定的知识，先搜索/读文件调查再作答。\n"
    "2. 交付导向：优先给出可落地的结果，而不是长篇讨论。\n"
    "3. 成本意识：读取上下文要有节制，优先用索引与已有知识。\n"
    "\n"
    "## 行为准则\n"
    "- 错误自愈：执行过程中的小错误自行修复，不打断用户。\n"
    "- 诚实：不虚构事实，不确定时明确说明。\n";

}  // namespace

// The count 2 is repeated in the header's declaration, and both must change when an entry is
// added.
const std::array<AwarenessTemplate, 2> kAwarenessTemplates = {{
    {"soul.md", "协作风格", kSoulTemplate},
    {"agents.md", "工作手册", kAgentsTemplate},
}};

const std::string_view kUserProfileTemplate =
    "# 用户画像\n"
    "\n"
    "> 软件级长期记忆：只记录用户的长期稳定事实（姓名、生日、爱好等）。\n"
    "> 权重低：仅在提问相关时参考，不要主动提及。\n";

std::string awareness_file_title(std::string_view file) {
  for (const auto& entry : kAwarenessTemplates) {
    if (entry.file == file) return std::string(entry.title);
  }
  // The match is case-sensitive, so "Soul.md" comes back unchanged.
  return std::string(file);
}

}  // namespace quenlow::services::agent_files
