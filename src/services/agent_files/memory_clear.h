// Wiping an agent's memory back to the built-in templates.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace quenlow::services::agent_files {

// Deletes the agent's awareness folder, the user profile (shared by every agent) and the agent's
// memory folder, each when it is there, then writes the templates again (ensure_awareness_files)
// and answers the number of files deleted (the profile counts as one). Throws Error with the
// system's text at the first failed deletion; what was deleted before stays and the templates
// are not written then.
std::uint64_t clear_awareness_memory(const std::filesystem::path& app_data_dir,
                                     std::string_view agent_id);

}  // namespace quenlow::services::agent_files
