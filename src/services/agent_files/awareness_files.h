// Creating what an agent's awareness folder and the user profile lack.
#pragma once

#include <filesystem>
#include <string_view>

namespace quenlow::services::agent_files {

// Creates the agent's awareness folder with its parents, writes each template file that does
// not exist there (soul.md, then agents.md) and a missing user_profile.md. Existing entries of
// any kind are never read or changed. Throws Error with the first failure's text, or
// "智能体不存在" for an agent id that is not one plain path component. Any thread; two calls may
// race and write the same bytes.
void ensure_awareness_files(const std::filesystem::path& app_data_dir, std::string_view agent_id);

// True when `id` can name one folder: not empty, not "." or "..", without '/', '\', NUL or
// other control characters.
bool is_plain_component(std::string_view id);

}  // namespace quenlow::services::agent_files
