// Where an agent's files live in the application data folder. Pure: these touch no file and
// cannot fail. Every caller builds these paths only through them.
//
//   {data}/user_profile.md
//   {data}/agents/{agent id}/awareness/{soul.md, agents.md, voice.md, index_meta.json}
//   {data}/agents/{agent id}/memory/{workspace key}/{memory.md, reflection_log.json, ...}
#pragma once

#include <filesystem>
#include <string_view>

namespace quenlow::services::agent_files {

// {data}/agents/{agent id}
std::filesystem::path agent_dir(const std::filesystem::path& app_data_dir,
                                std::string_view agent_id);
// {data}/agents/{agent id}/awareness
std::filesystem::path agent_awareness_dir(const std::filesystem::path& app_data_dir,
                                          std::string_view agent_id);
// {data}/agents/{agent id}/memory/{name}; callers pass a workspace_key as `name`.
std::filesystem::path agent_memory_path(const std::filesystem::path& app_data_dir,
                                        std::string_view agent_id, std::string_view name);
// {data}/user_profile.md
std::filesystem::path user_profile_path(const std::filesystem::path& app_data_dir);

}  // namespace quenlow::services::agent_files
