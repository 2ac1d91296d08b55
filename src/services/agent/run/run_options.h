// Every input of one agent run besides the chat, the message, the images and the workspace
// folder. One record per run; the callers start from default_agent_run_options().
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "services/permission/permission_mode.h"

namespace quenlow::services::agent {

struct AgentRunOptions {
  std::string model = "deepseek-v4-flash";  // the run keeps a live copy of it
  std::string system_prompt;                // not empty: the base prompt, no prompt building
  std::string workspace_mode = "chat";      // "chat", "quest", "code", "image", "video", "music"
  std::string team_mode = "agent";          // "agent" or "experts" (only with mode "code")
  std::string plan_status = "none";         // the chat's plan status
  bool spec_enabled = false;                // plan-first mode
  bool goal_enabled = false;                // goal mode
  std::optional<std::string> goal_objective;
  std::optional<std::string> confirmed_plan;
  std::uint64_t max_turns = 150;  // iterations of the loop
  std::uint64_t goal_max_turns = 20;
  std::optional<double> budget;                          // spending limit of the run
  std::optional<std::uint64_t> context_window = 256000;  // none: no usage report, no trimming
  std::optional<double> temperature;
  std::optional<std::uint32_t> thinking_budget;  // only its presence counts
  std::string poster_type;
  std::string image_type;
  std::string image_model;
  std::string video_sub_mode = "single";
  std::string video_model;
  std::string music_sub_mode = "vocal";
  std::string music_model;
  std::string agent_id;  // blank: the built-in agent
  std::map<std::string, std::uint64_t> tool_output_budgets;
  bool tools_enabled = true;
  bool parallel_tool_calls = true;
  bool stream = true;
  bool multimodal = true;
  permission::PermissionMode permission_mode = permission::PermissionMode::kDefault;
};

// The defaults above.
AgentRunOptions default_agent_run_options();

}  // namespace quenlow::services::agent
