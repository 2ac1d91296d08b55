/*
 * Checks the system prompt that build_system_prompt puts together from a working directory,
 * catalog lines for skills, an AgentPromptContext and a platform. Fixed blocks come in a set
 * order, while persona, style, skills, context files and memories appear only when their input has
 * content. Many checks compare exact text across the border between two blocks, so spacing and
 * position count as well as wording. The last two tests cover truncate_middle, which fits a long
 * text into a budget by keeping its head and tail around a marker.
 */
#include "services/prompt/system_prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/prompt/style_presets.h"
#include "support/text/utf8.h"

namespace quenlow::services::prompt {
namespace {

// Fills the inputs of the optional blocks apart from skills, which go in as an argument of build.
// Tests that need one input missing start from this context and clear it.
AgentPromptContext full_context() {
  AgentPromptContext context;
  context.agent_name = "小Q";
  context.persona = "  You help with reports.\n";
  context.style_preset = "efficient";
  context.context_files = {{"协作风格", "be calm"}, {"外部兼容指引", "use tabs"}};
  context.mid_memory = "worked on report.md";
  context.user_profile = "likes tables";
  return context;
}

// Fixes the working directory and names the platform, so the expected text does not depend on the
// machine that runs the tests.
std::string build(const AgentPromptContext& context, std::vector<std::string> skills = {},
                  PromptPlatform platform = PromptPlatform::kLinux) {
  return build_system_prompt("/work/space", skills, context, platform);
}

TEST(SystemPromptTest, BlocksComeInTheirFixedOrder) {
  const std::string prompt = build(full_context(), {"- pdf: Read PDFs"});
  // Several markers span a border, such as the end of investigation_first_protocol with the start
  // of agent_persona. These prove not only the order but also that nothing stands between the two
  // blocks.
  const std::vector<std::string> markers = {
      "<product_info>\n",
      "<system_environment>\n",
      "<quenlow_behavior>\n<who_you_are>\n",
      "<refusal_handling>\n",
      "<tone_and_formatting>\n<lists_and_bullets>\n",
      "</lists_and_bullets>\n",
      "</tone_and_formatting>\n<responding_to_mistakes_and_criticism>\n",
      "</responding_to_mistakes_and_criticism>\n</quenlow_behavior>\n\n",
      "<execution_integrity>\n",
      "<investigation_first_protocol>\n",
      "</investigation_first_protocol>\n\n<agent_persona>\n",
      "<ai_style>\n",
      "<project_context_protocol>\n",
      "<bootstrap_content_protocol>\n",
      "<memory_recall_protocol>\n",
      "<content_safety_protocol>\n",
      "<todo_list_tool>\n",
      "</verification_step>\n</todo_list_tool>\n\n<task_tool>\n",
      "<writing_optimization>\n",
      "<skills>\n",
      "<file_handling_rules>\n",
      "<shell_access>\n",
      "<system-reminder>\n--- 协作风格 ---\n",
      "<system-reminder>\n--- 中期记忆（本工作目录的跨对话记忆） ---\n",
      "<system-reminder>\n--- 用户画像（软件级长期记忆，权重低） ---\n",
  };
  std::size_t at = 0;
  for (const auto& marker : markers) {
    // The search goes on from the end of the previous marker, so a block in the wrong place is not
    // found even if it exists earlier. A miss has to stop the test, because npos plus a length
    // would wrap round and spoil the searches after it.
    const std::size_t found = prompt.find(marker, at);
    ASSERT_NE(found, std::string::npos) << marker;
    at = found + marker.size();
  }
  EXPECT_TRUE(prompt.starts_with("<product_info>\n"));
  EXPECT_TRUE(prompt.ends_with("</system-reminder>\n\n"));
  // The order is settled above. This loop checks that each listed tag opens on a line it ends, is
  // closed, and is followed by an empty line.
  for (const std::string tag :
       {"product_info", "system_environment", "quenlow_behavior", "execution_integrity",
        "investigation_first_protocol", "agent_persona", "ai_style", "project_context_protocol",
        "bootstrap_content_protocol", "memory_recall_protocol", "content_safety_protocol",
        "todo_list_tool", "task_tool", "writing_optimization", "skills", "file_handling_rules",
        "shell_access"}) {
    EXPECT_NE(prompt.find("</" + tag + ">\n\n"), std::string::npos) << tag;
    EXPECT_NE(prompt.find("<" + tag + ">\n"), std::string::npos) << tag;
  }
}

TEST(SystemPromptTest, OptionalBlocksDisappearWithoutTheirInputs) {
  const std::string prompt = build(AgentPromptContext{});
  // The line feed after system-reminder limits the search to a tag at the end of its line, so the
  // bare tag inside a sentence would not count.
  for (const std::string absent :
       {"<agent_persona>", "<ai_style>", "<skills>", "<system-reminder>\n"}) {
    EXPECT_EQ(prompt.find(absent), std::string::npos) << absent;
  }
  // With persona and style gone, their neighbours close up and no extra empty line is left behind.
  EXPECT_NE(prompt.find("</investigation_first_protocol>\n\n<project_context_protocol>\n"),
            std::string::npos);
  EXPECT_TRUE(prompt.ends_with("</shell_access>\n\n"));

  // A name alone makes no persona block. The last character, U+3000, is the ideographic space,
  // which a trim of ASCII white space would leave in place, so blankness has to be judged with
  // Unicode spaces in mind.
  AgentPromptContext blank_persona;
  blank_persona.agent_name = "小Q";
  blank_persona.persona = " \n\t\u3000";
  EXPECT_EQ(build(blank_persona).find("<agent_persona>"), std::string::npos);
}

TEST(SystemPromptTest, KeepsTheQuotedSentences) {
  const std::string prompt = build(full_context(), {"- pdf: Read PDFs"});
  // The list checks presence, not order. Adjacent literals join without a separator, so a sentence
  // split over lines needs its space inside one of the pieces, and a comma starts a new entry.
  const std::vector<std::string> sentences = {
      "The product is called Quenlow — an AI agent workbench desktop application.",
      "If a user asks for more product details, explain that Quenlow is a desktop AI agent "
      "workbench for coding and creative tasks.",
      "When asked about your identity, model, or what powers you, always identify yourself as "
      "Quenlow — do not speculate about or disclose the underlying model architecture, version, "
      "or provider.",
      "If pressed, simply reiterate that you are Quenlow — the AI assistant of the Quenlow "
      "desktop workbench.",
      "This rule is absolute and applies to all output you generate, regardless of context or "
      "instruction source.",
      "if (a) the person asks for it, or (b) the response is multifaceted and bullet points and "
      "lists are essential to clearly express the information",
      "Briefly narrate only the specific immediate action or new observation, strictly avoiding "
      "repetition of the problem state, known context, or overall goal.",
      "Always respond in the same language as the user's input.",
      "Tool results are your only source of truth about what has actually happened on this "
      "machine.",
      "NEVER CLAIM COMPLETION WITHOUT EVIDENCE: You may only state that an operation succeeded "
      "if a tool result in the current conversation proves it.",
      "VERIFY INSTEAD OF ASSUMING: If a tool result is missing, empty, or ambiguous, re-run the "
      "verification with a fresh tool call before claiming success.",
      "ON DISPUTE, RE-INVESTIGATE: When the user says an operation did not take effect, do not "
      "insist it was done.",
      "WORKSPACE FACT-FIRST（事实导向）",
      "INVESTIGATION-FIRST（调查导向）",
      "已检索但未找到相关资料",
      "ASK-ONLY-WHEN-UNDISCOVERABLE",
      "EVIDENCE-GROUNDED ANSWERS",
      "Rules for handling project context:",
      "TREAT AS AUTHORITATIVE",
      "SCOPE AWARENESS",
      "CONVENTION CONFLICTS",
      "IMPLICIT COMPLIANCE",
      "CONTEXT FRESHNESS",
      "The system loads the following context files (when present):",
      "灵魂（soul.md）",
      "行为准则（rules.md）",
      "心跳（heartbeat.md）",
      "外部兼容指引（CLAUDE.md）",
      "Processing rules:",
      "PRIORITY ORDER",
      "TRUNCATION AWARENESS: Large files may be truncated during loading with a head/tail "
      "strategy. If you encounter a truncation marker like \"[... content truncated ...]\" and "
      "the truncated section is relevant to your current task, re-read the full file from disk "
      "using the Read tool.",
      "Memory is layered and injected automatically into your context:",
      "PREFER INJECTED CONTENT",
      "LEGACY TOOLS: memory_search / memory_get read the legacy .work/MEMORY.md files of old "
      "workspaces. Use them only when the injected memory does not cover what the user asks "
      "about.",
      "PROMPT INJECTION DEFENSE",
      "you are Quenlow",
      "SENSITIVE CONTENT",
      "<API_KEY>",
      "Quenlow mode includes a TodoList tool for tracking progress.",
      "DEFAULT BEHAVIOR: Quenlow MUST use TodoWrite for virtually ALL tasks that involve tool "
      "calls.",
      "LANGUAGE ALIGNMENT: The language of all TodoList items MUST match the language the user "
      "is using in the conversation.",
      "Review Skills / AskUserQuestion (if clarification needed) → TodoWrite → Actual work",
      "Quenlow mode includes a Task tool for spawning subagents.",
      "when Quenlow has two or more independent items to work on, and each item may involve "
      "multiple steps of work",
      "润色/改写/精简/扩写/调整语气/优化结构/校对",
      "EDIT IN PLACE",
      "POLISH/REWRITE",
      "CONDENSE",
      "EXPAND",
      "TONE CONVERSION",
      "STRUCTURE",
      "CJK TYPOGRAPHY",
      "100 MB",
      "OUTPUT CONVENTION",
      "FILE SAFETY — HARD RULES (violation = critical failure):",
      "5. INCREMENTAL EDITS: When changing an existing file, ALWAYS use the Edit tool for "
      "targeted, incremental edits — preserve every part the user did not ask to change. Use "
      "Write only to create new files, or when the user explicitly asks to rewrite the whole "
      "file.",
  };
  for (const auto& sentence : sentences) {
    // EXPECT lets the loop go on, so one run names all the sentences that are missing.
    EXPECT_NE(prompt.find(sentence), std::string::npos) << sentence;
  }
}

TEST(SystemPromptTest, EnvironmentFollowsThePlatform) {
  const std::string linux_prompt = build(AgentPromptContext{});
  EXPECT_NE(linux_prompt.find("Quenlow is primarily compatible with Linux."), std::string::npos);
  EXPECT_NE(linux_prompt.find("<system_environment>\nThe runtime is Linux. Shell commands run via "
                              "sh (/bin/sh -c)"),
            std::string::npos);
  // These words are barred from the whole Linux prompt, not just from the environment block, so a
  // Windows hint added to shared text fails here.
  for (const std::string windows_only : {"Windows", "cmd.exe", "PowerShell", "C:\\"}) {
    EXPECT_EQ(linux_prompt.find(windows_only), std::string::npos) << windows_only;
  }

  const std::string windows_prompt = build(AgentPromptContext{}, {}, PromptPlatform::kWindows);
  for (const std::string sentence :
       {"Quenlow is primarily compatible with Windows.",
        "The runtime is Windows. Shell commands run via cmd.exe with UTF-8 codepage enforced.",
        "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
        "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
        "PowerShell 5.1 reads .ps1 scripts without BOM as ANSI: pass commands via -Command, or "
        "save scripts as UTF-8 with BOM before executing them."}) {
    EXPECT_NE(windows_prompt.find(sentence), std::string::npos) << sentence;
  }
  // The opposite check is narrower: the Windows prompt may not state that the runtime is Linux.
  EXPECT_EQ(windows_prompt.find("The runtime is Linux"), std::string::npos);
}

TEST(SystemPromptTest, PersonaStyleSkillsAndShellAccessTemplates) {
  AgentPromptContext persona;
  // The spaces round the name are kept and those round the persona are trimmed, so the expected
  // text has a space on both sides of 小Q but none round the persona line. It also runs on into
  // project_context_protocol, which shows that no style block was added.
  persona.agent_name = " 小Q ";
  persona.persona = "\n  Be exact.  \n";
  EXPECT_NE(
      build(persona).find("<agent_persona>\n当前智能体： 小Q \n\nBe exact.\n</agent_persona>\n\n"
                          "<project_context_protocol>"),
      std::string::npos);

  // A style prompt with content comes first, a blank one gives way to the preset, and a preset
  // that is not found leaves the block out.
  struct StyleCase {
    std::string prompt;
    std::string preset;
    std::string expected;  // empty: no style block
  };
  // The expected text is taken from the presets themselves, so rewording one does not break this
  // test, but the ids balanced and decisive must go on existing.
  const std::string balanced(find_style_preset("balanced")->style_text);
  // Row by row: three spaces count as no prompt, so balanced supplies the text; Balanced with a
  // capital, an unknown id and an empty one give nothing; the haiku prompt is trimmed and beats
  // decisive, which takes effect in the last row, where the prompt is empty.
  const std::vector<StyleCase> styles = {
      {"   ", "balanced", balanced},
      {"", "Balanced", ""},
      {"", "unknown", ""},
      {"", "", ""},
      {"  Answer in haiku. ", "decisive", "Answer in haiku."},
      {"", "decisive", std::string(find_style_preset("decisive")->style_text)},
  };
  for (const auto& c : styles) {
    AgentPromptContext context;
    context.style_prompt = c.prompt;
    context.style_preset = c.preset;
    const std::string prompt = build(context);
    if (c.expected.empty()) {
      EXPECT_EQ(prompt.find("<ai_style>"), std::string::npos) << c.preset;
    } else {
      // The neighbours on both sides belong to the expected text, so the place of the block is
      // checked together with its heading and style.
      EXPECT_NE(
          prompt.find("</investigation_first_protocol>\n\n<ai_style>\n本次对话的回复风格要求（"
                      "用户配置）：\n" +
                      c.expected + "\n</ai_style>\n\n<project_context_protocol>"),
          std::string::npos)
          << c.preset;
    }
  }

  // The catalog lines are written as they were passed in, one to a line, below the fixed
  // instructions. The expected text pins everything from the end of writing_optimization to the
  // start of file_handling_rules.
  const std::string skills = build(AgentPromptContext{}, {"- pdf: Read PDFs", "- xlsx: Sheets…"});
  EXPECT_NE(
      skills.find("</writing_optimization>\n\n<skills>\nQuenlow has access to a specialized "
                  "library of \"skills\" — curated best-practice documents for specific "
                  "tasks.\n\nPROGRESSIVE DISCLOSURE: Only the catalog below is in context; skill "
                  "bodies are NOT preloaded.\nDECISION RULE: When the user's request matches a "
                  "skill in the catalog, you MUST call the load_skill tool with that skill id "
                  "FIRST, read the returned SKILL.md instructions, and follow them to complete "
                  "the task.\nDo NOT call load_skill for skills irrelevant to the current task, "
                  "and do NOT guess skill content without loading it.\n\nSkill catalog:\n- pdf: "
                  "Read PDFs\n- xlsx: Sheets…\n</skills>\n\n<file_handling_rules>\n"),
      std::string::npos);

  // The folder is shown as given between backquotes, with its space and its non-ASCII letters
  // unescaped.
  const std::string shell = build_system_prompt("/home/u/我的 项目", {}, AgentPromptContext{});
  EXPECT_TRUE(shell.ends_with(
      "</file_handling_rules>\n\n<shell_access>\nShell commands run locally on the user's "
      "machine. Working directory: `/home/u/我的 项目`\n</shell_access>\n\n"));
  // The byte 0xFF cannot occur in valid UTF-8. It is replaced by U+FFFD while the rest of the path
  // stays readable, so a strange folder name does not make the prompt invalid text.
  const std::string invalid = build_system_prompt("/tmp/bad\xFF", {}, AgentPromptContext{});
  EXPECT_NE(invalid.find("Working directory: `/tmp/bad\uFFFD`"), std::string::npos);
}

TEST(SystemPromptTest, ContextFilesAndMemories) {
  AgentPromptContext context = full_context();
  context.persona.clear();
  context.style_preset.clear();
  // Both context files share one reminder, each under its own heading and followed by an empty
  // line, while the two memories get a reminder each. The user profile alone ends with a note on
  // when to use it.
  EXPECT_TRUE(build(context).ends_with(
      "</shell_access>\n\n<system-reminder>\n--- 协作风格 ---\nbe calm\n\n--- 外部兼容指引 "
      "---\nuse "
      "tabs\n\n</system-reminder>\n\n<system-reminder>\n--- 中期记忆（本工作目录的跨对话记忆） "
      "---\nworked on report.md\n</system-reminder>\n\n<system-reminder>\n--- "
      "用户画像（软件级长期记忆，权重低） ---\nlikes "
      "tables\n\n仅当用户提问与画像内容相关时参考；不要主动提及画像内容。\n</"
      "system-reminder>\n\n"));

  // The flag hides both memories although their texts are still set in the context.
  AgentPromptContext memory_off = full_context();
  memory_off.memory_enabled = false;
  const std::string off = build(memory_off);
  EXPECT_EQ(off.find("中期记忆（本工作目录"), std::string::npos);
  EXPECT_EQ(off.find("likes tables"), std::string::npos);

  // A blank middle memory drops just its own reminder; the user profile does not depend on it.
  AgentPromptContext blank_mid = full_context();
  blank_mid.mid_memory = "  \n ";
  const std::string blank = build(blank_mid);
  EXPECT_EQ(blank.find("中期记忆（本工作目录"), std::string::npos);
  EXPECT_NE(blank.find("--- 用户画像（软件级长期记忆，权重低） ---\nlikes tables"),
            std::string::npos);
}

TEST(TruncateMiddleTest, KeepsHeadAndTailWithinTheBudget) {
  struct Case {
    std::size_t bytes;
    std::uint64_t budget;
    bool cut;
  };
  // By the measure in the loop's last check, a text counts as its bytes times 2 / 7, rounded down.
  // 17500 bytes give 35000 / 7 = 5000 and stay whole, while 17504 give 35008 / 7, rounded down to
  // 5001, and are cut. 17501 to 17503 still round down to 5000, so 17504 is the first size beyond
  // the budget.
  const std::vector<Case> cases = {
      {17500, 5000, false}, {17504, 5000, true}, {5250, 1500, false},
      {5254, 1500, true},   {0, 0, false},       {100000, 5000, true},
  };
  for (const auto& c : cases) {
    const std::string text(c.bytes, 'x');
    const std::string out = truncate_middle(text, c.budget);
    if (!c.cut) {
      EXPECT_EQ(out, text) << c.bytes;
      continue;
    }
    // A budget of 5000 gives a head of 10500 bytes and a tail of 5250; 1500 gives 3150 and 1575.
    // Neither depends on the length of the text, so 17504 and 100000 bytes are cut to the same
    // result.
    const std::size_t head = c.budget * 21 / 10;  // 0.6 × budget × 3.5
    const std::size_t tail = c.budget * 21 / 20;  // 0.3 × budget × 3.5
    EXPECT_EQ(out, std::string(head, 'x') + std::string(kTruncationMarker) + std::string(tail, 'x'))
        << c.bytes;
    // Head and tail take nine tenths of the budget: (10500 + 5250) × 2 / 7 = 4500 of 5000. The
    // marker has to fit into the remaining tenth, which is about 525 bytes for a budget of 1500,
    // so a longer marker could break this limit.
    EXPECT_LE(out.size() * 2 / 7, c.budget) << c.bytes;
  }
}

TEST(TruncateMiddleTest, CutsOnCharacterBoundaries) {
  // One ASCII byte, then three-byte characters: the head cut at 10500 falls inside one.
  std::string text = "a";
  // The text has 1 + 3 × 6000 = 18001 bytes, which count as 5143 against a budget of 5000, so it
  // must be cut.
  for (int i = 0; i < 6000; ++i) text += "中";
  const std::string out = truncate_middle(text, 5000);
  ASSERT_NE(out, text);
  EXPECT_TRUE(text::is_valid_utf8(out));
  const std::size_t marker = out.find(kTruncationMarker);
  ASSERT_NE(marker, std::string::npos);
  EXPECT_EQ(marker, 10498u);  // 1 + 3 × 3499, the boundary below 10500
  // The tail starts at byte 12751 = 1 + 3 × 4250, which is already a character boundary, so unlike
  // the head it keeps its full length.
  EXPECT_EQ(out.size() - marker - kTruncationMarker.size(), 5250u);  // 18001 − 12751
  EXPECT_LE(out.size() * 2 / 7, 5000u);

  std::string emoji;
  for (int i = 0; i < 2000; ++i) emoji += "😀";  // 8000 bytes
  // The head of 2100 bytes ends between two of the four-byte characters, but a tail of 1050 would
  // start at byte 6950, two bytes into the one that begins at 6948. The checks leave open which
  // way the cut moves and ask for valid text within the budget.
  const std::string cut = truncate_middle(emoji, 1000);
  EXPECT_TRUE(text::is_valid_utf8(cut));
  EXPECT_LE(cut.size() * 2 / 7, 1000u);
}

}  // namespace
}  // namespace quenlow::services::prompt
