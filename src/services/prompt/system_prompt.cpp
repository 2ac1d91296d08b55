/*
 * Builds the system prompt by appending sections to one string in a fixed order, and shortens long
 * texts on the way. The append helpers for persona, style, skills, context files and memories add
 * nothing when their input is missing, while the fixed blocks and the shell line are written each
 * time. Context files and memories pass through truncate_middle, each with its own budget. Every
 * section ends in a blank line, so skipping one leaves no gap.
 */
#include "services/prompt/system_prompt.h"

#include "services/prompt/fixed_blocks.h"
#include "services/prompt/style_presets.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::prompt {
namespace {

// Only a starting capacity that saves regrowth; a longer prompt still fits, as the string grows.
constexpr std::size_t kReservedBytes = 20'000;
// Counted in estimated tokens and applied to each file separately, so many files together can far
// exceed it.
constexpr std::uint64_t kContextFileBudget = 5000;
constexpr std::uint64_t kMidMemoryBudget = 5000;
constexpr std::uint64_t kUserProfileBudget = 1500;

bool is_blank(std::string_view text) {
  return text::trim(text).empty();
}

// A blank persona drops the whole section, the agent's name included.
void append_persona(std::string& out, const AgentPromptContext& context) {
  const std::string_view persona = text::trim(context.persona);
  if (persona.empty()) return;
  out += "<agent_persona>\n当前智能体：";
  out += context.agent_name;
  out += "\n\n";
  out += persona;
  out += "\n</agent_persona>\n\n";
}

// The user's own style text wins over the preset. If it is blank and the preset key is unknown,
// the section is left out instead of falling back to "balanced".
void append_style(std::string& out, const AgentPromptContext& context) {
  std::string_view style = text::trim(context.style_prompt);
  if (style.empty()) {
    const StylePreset* preset = find_style_preset(context.style_preset);
    if (preset == nullptr) return;
    style = preset->style_text;
  }
  out += "<ai_style>\n本次对话的回复风格要求（用户配置）：\n";
  out += style;
  out += "\n</ai_style>\n\n";
}

void append_skills(std::string& out, const std::vector<std::string>& skill_lines) {
  if (skill_lines.empty()) return;
  out +=
      "<skills>\n"
      "Quenlow has access to a specialized library of \"skills\" — curated best-practice "
      "documents for specific tasks.\n\n"
      "PROGRESSIVE DISCLOSURE: Only the catalog below is in context; skill bodies are NOT "
      "preloaded.\n"
      "DECISION RULE: When the user's request matches a skill in the catalog, you MUST call the "
      "load_skill tool with that skill id FIRST, read the returned SKILL.md instructions, and "
      "follow them to complete the task.\n"
      "Do NOT call load_skill for skills irrelevant to the current task, and do NOT guess skill "
      "content without loading it.\n\n"
      "Skill catalog:\n";
  for (const auto& line : skill_lines) {
    out += line;
    out += '\n';
  }
  out += "</skills>\n\n";
}

void append_shell_access(std::string& out, const std::filesystem::path& working_dir) {
  out += "<shell_access>\nShell commands run locally on the user's machine. Working directory: `";
  // A path can hold bytes that are not valid UTF-8, so it is converted before it joins the prompt
  // text.
  out += text::to_utf8_lossy(working_dir.string());
  out += "`\n</shell_access>\n\n";
}

void append_context_files(std::string& out, const std::vector<ContextFile>& files) {
  if (files.empty()) return;
  out += "<system-reminder>\n";
  for (const auto& file : files) {
    out += "--- ";
    out += file.label;
    out += " ---\n";
    out += truncate_middle(file.content, kContextFileBudget);
    out += "\n\n";
  }
  out += "</system-reminder>\n\n";
}

// Blankness only decides whether a block appears; the text itself goes in untrimmed. The closing
// note on the profile is added after the cut, so truncation cannot remove it.
void append_memories(std::string& out, const AgentPromptContext& context) {
  if (!context.memory_enabled) return;
  if (context.mid_memory && !is_blank(*context.mid_memory)) {
    out += "<system-reminder>\n--- 中期记忆（本工作目录的跨对话记忆） ---\n";
    out += truncate_middle(*context.mid_memory, kMidMemoryBudget);
    out += "\n</system-reminder>\n\n";
  }
  if (context.user_profile && !is_blank(*context.user_profile)) {
    out += "<system-reminder>\n--- 用户画像（软件级长期记忆，权重低） ---\n";
    out += truncate_middle(*context.user_profile, kUserProfileBudget);
    out += "\n\n仅当用户提问与画像内容相关时参考；不要主动提及画像内容。\n</system-reminder>\n\n";
  }
}

}  // namespace

// For 20,000 bytes and a budget of 5000, the estimate is 5714, so the text is cut: the first
// 10,500 bytes, the 31-byte marker and the last 5250 remain, 15,781 in all if both cuts fall on
// character boundaries.
std::string truncate_middle(std::string_view text, std::uint64_t budget) {
  // bytes / 3.5, truncated, in integers.
  const std::uint64_t estimate = static_cast<std::uint64_t>(text.size()) * 2 / 7;
  if (estimate <= budget) return std::string(text);
  // The budget's bytes are budget × 3.5; the head keeps 0.6 of them and the tail 0.3. The text
  // is longer than the budget's bytes here, so head and tail never overlap.
  const std::uint64_t head_bytes = budget * 21 / 10;
  const std::uint64_t tail_bytes = budget * 21 / 20;
  // The head end moves back and the tail start moves forward to a boundary, so a multi-byte
  // character split by a cut is dropped whole and neither part exceeds its share.
  const std::size_t head_end = text::floor_char_boundary(text, head_bytes);
  const std::size_t tail_start = text::ceil_char_boundary(text, text.size() - tail_bytes);
  std::string out;
  out.reserve(head_end + kTruncationMarker.size() + (text.size() - tail_start));
  out.append(text.substr(0, head_end));
  out.append(kTruncationMarker);
  out.append(text.substr(tail_start));
  return out;
}

std::string build_system_prompt(const std::filesystem::path& working_dir,
                                const std::vector<std::string>& skill_lines,
                                const AgentPromptContext& context, PromptPlatform platform) {
  std::string out;
  out.reserve(kReservedBytes);
  blocks::append_preamble(out, platform);
  append_persona(out, context);
  append_style(out, context);
  out += blocks::kProjectContextProtocol;
  out += blocks::kBootstrapContentProtocol;
  out += blocks::kMemoryRecallProtocol;
  out += blocks::kContentSafetyProtocol;
  out += blocks::kTodoListTool;
  out += blocks::kTaskTool;
  out += blocks::kWritingOptimization;
  append_skills(out, skill_lines);
  out += blocks::kFileHandlingRules;
  append_shell_access(out, working_dir);
  append_context_files(out, context.context_files);
  append_memories(out, context);
  return out;
}

}  // namespace quenlow::services::prompt
