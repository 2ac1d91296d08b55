// The check after every run that ended normally: every fourth user message of a chat starts
// one reflection of the chat's agent for the run's workspace. The count handled last is kept in
// the agent's memory folder for that workspace ("reflection_state.json"), so a count starts at
// most one reflection.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "db/pool.h"

namespace quenlow::services::agent {

inline constexpr std::string_view kReflectionStateFile = "reflection_state.json";

// Starts the reflection of an agent for a workspace and chat in the background and returns at
// once; false when it could not be started (the application's reflection::app_reflection_hook).
using StartReflection = std::function<bool(
    const std::string& agent_id, const std::string& workspace, const std::string& chat_id)>;

// When the chat's agent (its `agent_id`, blank: the built-in agent) has memory and automatic
// reflection on and the chat's user messages are a non-zero multiple of 4 not handled yet for
// this chat: records {"last_chat_id","last_count"} in
// {data}/agents/{agent}/memory/{workspace key}/reflection_state.json (temp file and rename; a
// failure to write is ignored) and calls `start`. A missing or broken state file counts as
// none; an agent id that is not one plain path component, database errors and a missing chat or
// agent end the check. Silent; never throws. Blocking; a background task.
void maybe_trigger_reflection(const db::Pool& pool, const std::filesystem::path& data_dir,
                              const std::string& workspace, const std::string& chat_id,
                              const StartReflection& start);

}  // namespace quenlow::services::agent
