// Starting a knowledge generation from a command: the folder check, the one-at-a-time flag and
// the background task that runs the generation, clears the flag and sends the closing
// knowledge:progress event ("done" 100 with the message, or "error" 0 with the error text).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "services/knowledge/generation.h"
#include "services/knowledge/knowledge_state.h"

namespace quenlow::services::knowledge {

inline constexpr std::string_view kNoWorkspaceError = "工作目录不存在";
inline constexpr std::string_view kAlreadyRunningError = "知识生成已在进行中";

// Starts a detached, tracked background task; false when it could not be started.
using SpawnTask = std::function<bool(std::function<void()> task)>;

// Trims `workspace`; unless it names an existing folder throws Error kNoWorkspaceError (before
// the flag is looked at); while a generation runs anywhere throws Error kAlreadyRunningError;
// otherwise claims `state` and spawns knowledge_generation_task without waiting for it.
// `state` must outlive the task. Any thread.
void start_knowledge_generation(const KnowledgeEnvironment& env, KnowledgeState& state,
                                std::string_view workspace, const SpawnTask& spawn);

// The background task: the generation, then the flag released (so a call that sees the closing
// event is accepted), then the closing event. Never throws. Blocking; a task thread.
void knowledge_generation_task(const KnowledgeEnvironment& env, KnowledgeState::Claim claim,
                               const std::string& workspace);

}  // namespace quenlow::services::knowledge
