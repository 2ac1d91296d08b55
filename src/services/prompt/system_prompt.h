// The base text of the system message the agent loop sends at the head of every request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "services/prompt/agent_prompt_context.h"
#include "services/prompt/platform_wording.h"

namespace quenlow::services::prompt {

// The marker that stands where truncate_middle cut a text.
inline constexpr std::string_view kTruncationMarker = "\n\n[... content truncated ...]\n\n";

// `text` unchanged when its estimate (bytes / 3.5) is within `budget` tokens; otherwise a head
// of 0.6 and a tail of 0.3 of the budget's bytes (budget × 3.5), cut on character boundaries,
// around kTruncationMarker.
std::string truncate_middle(std::string_view text, std::uint64_t budget);

// The system prompt: the fixed preamble, then the agent's persona, reply style, the fixed
// protocols, the skill catalog (`skill_lines`, each "- id: description"), the shell-access
// line with `working_dir`, the context files and the memories. Never fails; any thread.
std::string build_system_prompt(const std::filesystem::path& working_dir,
                                const std::vector<std::string>& skill_lines,
                                const AgentPromptContext& context,
                                PromptPlatform platform = kRunningPlatform);

}  // namespace quenlow::services::prompt
