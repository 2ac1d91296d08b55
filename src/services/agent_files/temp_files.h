// The temporary files the program writes beside a file it replaces (renamed over the target when
// whole, removed on failure), and the clean-up of those a killed program left behind.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace quenlow::services::agent_files {

// "." + the target's name (its first 64 bytes) + ".quenlow-" + 8 random hexadecimal digits.
std::string temp_name_for(std::string_view target_name);

// Whether `name` has temp_name_for's form.
bool is_temp_name(std::string_view name);

// Removes the regular files of temp_name_for's form from the data folder's top level (the user
// profile's place) and from everything below its "agents" folder (awareness and memory files,
// reflection state and logs), without following links; each removal gets an INFO line. Call at
// start, while this program alone holds the folder: any such file then belongs to a program
// that was killed while writing. Never fails; answers the number of files removed.
std::size_t remove_stale_temp_files(const std::filesystem::path& data_dir);

}  // namespace quenlow::services::agent_files
