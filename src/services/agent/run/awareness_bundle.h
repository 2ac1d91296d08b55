// What a run knows of its agent and user before it builds the base prompt: the agent row's
// persona and style, the awareness files, the workspace's compatibility file, the agent's
// memory for the workspace and the user profile. Built once per run, on the run's thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/pool.h"
#include "services/prompt/agent_prompt_context.h"

namespace quenlow::services::agent {

// The label of the workspace's CLAUDE.md among the awareness files.
inline constexpr std::string_view kCompatibilityLabel = "外部兼容指引";

struct AwarenessBundle {
  std::string agent_id;
  std::string name;
  std::string system_prompt;  // the agent's persona
  std::string style_preset;
  std::string style_prompt;
  std::vector<prompt::ContextFile> awareness_files;  // titled, then CLAUDE.md
  std::optional<std::string> memory;                 // memory.md for this workspace
  std::optional<std::string> user_profile;
  bool memory_enabled = false;
};

// The run's agent: `agent_id` trimmed when it is not blank and is one plain path component,
// else "builtin-xiaoq" (an id that cannot name a folder counts as absent).
std::string run_agent_id(std::string_view agent_id);

// Loads the bundle. With no application data folder the bundle is empty (memory off). A missing
// agent row (or a failed lookup) gives empty texts with memory on. Unreadable, non-regular,
// non-UTF-8 and blank files are left out, and so is a user profile that is still the set-up
// template; an empty `workspace_dir` has no CLAUDE.md. Never fails; blocking file reads.
AwarenessBundle load_awareness_bundle(const std::optional<std::filesystem::path>& data_dir,
                                      const db::Pool& pool, std::string_view agent_id,
                                      const std::filesystem::path& workspace_dir);

// The fields build_system_prompt reads, moved out of the bundle.
prompt::AgentPromptContext prompt_context(AwarenessBundle&& bundle);

}  // namespace quenlow::services::agent
