// What the agent loop gathers about a run's agent before it builds the system prompt.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quenlow::services::prompt {

// An awareness or compatibility file, shown to the model under its label.
struct ContextFile {
  std::string label;
  std::string content;
};

struct AgentPromptContext {
  std::string agent_name;                   // empty when the chat has no agent row
  std::string persona;                      // the agent's system_prompt column
  std::string style_preset;                 // a preset key ("balanced", …)
  std::string style_prompt;                 // a free reply-style text; wins over the preset
  std::vector<ContextFile> context_files;   // in the order given
  std::optional<std::string> mid_memory;    // the agent's memory.md for this workspace
  std::optional<std::string> user_profile;  // user_profile.md of the application data folder
  bool memory_enabled = true;               // when false neither memory is used
};

}  // namespace quenlow::services::prompt
