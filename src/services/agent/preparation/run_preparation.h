// The preparation of a run before its loop: the system prompt (the base prompt from the agent's
// awareness files, memory and skills, the memory recall shown in the chat, the memory reference
// of code runs, then the mode blocks) and what happens just before the first iteration (the
// recall's stored part, the index refresh). Run's thread.
#pragma once

#include <string>
#include <string_view>

#include "services/agent/run/run_state.h"

namespace quenlow::services::agent {

// The run's system prompt: the options' system prompt when given, else the base prompt built
// here (trace lines "pre awareness/memory", "post awareness/memory", "pre list_installed_skills"
// with a data folder, "system prompt built"; the recall events; the memory reference and
// agent:refs_updated in workspace mode "code"); then the mode blocks. Never fails.
std::string run_system_prompt(RunState& run);

// The memory recall becomes the first part of the run's answer; in workspace modes "quest" and
// "code" the index refresh of the workspace starts as a background task the run never awaits.
void before_first_iteration(RunState& run);

// Sends agent:refs_updated with the chat's whole reference list; nothing when it cannot be read.
void emit_refs_updated(const AgentEnvironment& env, std::string_view chat_id);

}  // namespace quenlow::services::agent
