// How reflection runs start: by hand (force_reflect: a run without a chat) and after agent
// turns (the loop's reflection trigger: a run for the chat). Both run in the background and
// drop the run's result; a run is seen only through its reflection:progress events.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "services/reflection/reflection_run.h"

namespace quenlow::core {
class App;
}

namespace quenlow::services::reflection {

inline constexpr std::string_view kNoWorkspaceError = "工作目录不存在";

// Starts a detached, tracked background task; false when it could not be started.
using SpawnTask = std::function<bool(std::function<void()> task)>;

// The body of force_reflect: trims `workspace`; throws Error kNoWorkspaceError unless it names
// an existing folder, Error kUnknownAgentError for an agent id that is not one plain path
// component; else spawns force_reflection_task with the trimmed folder and returns without
// waiting. Any thread.
void start_reflection(const ReflectionEnvironment& env, std::string_view agent_id,
                      std::string_view workspace, const SpawnTask& spawn);

// A forced run (no chat) and an automatic run (for `chat_id`): reflect_memory, its failure
// dropped. Never throw. Blocking; a task thread.
void force_reflection_task(const ReflectionEnvironment& env, const std::string& agent_id,
                           const std::string& workspace);
void auto_reflection_task(const ReflectionEnvironment& env, const std::string& agent_id,
                          const std::string& workspace, const std::string& chat_id);

// The hook the agent loop's reflection trigger calls once a chat is due: starts
// auto_reflection_task in the background and returns at once; false when the task could not be
// started. Any thread.
using ReflectionHook = std::function<bool(const std::string& agent_id, const std::string& workspace,
                                          const std::string& chat_id)>;

// The environment of runs of `app`: its pool, data folder, account session, events to every
// window, shutdown token. Any thread once set-up has registered the shared state.
ReflectionEnvironment app_reflection_environment(core::App& app, const db::Pool& pool);

// The reflection hook of `app`: automatic runs with app_reflection_environment, spawned as
// tracked background tasks of `app`.
ReflectionHook app_reflection_hook(core::App& app, const db::Pool& pool);

}  // namespace quenlow::services::reflection
