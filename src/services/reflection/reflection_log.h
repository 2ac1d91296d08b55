// The reflection history of one agent in one workspace: reflection_log.json in the agent's
// memory folder for the workspace, a JSON array of entries {time, chat_id, summary}, oldest
// first, at most 50, indented by two blanks.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "records/reflection.h"

namespace quenlow::services::reflection {

inline constexpr std::size_t kReflectionLogLimit = 50;
inline constexpr std::string_view kReflectionLogFile = "reflection_log.json";

// {data}/agents/{agent id}/memory/{workspace key of the trimmed workspace}/reflection_log.json.
// Pure; the caller has checked the agent id.
std::filesystem::path reflection_log_path(const std::filesystem::path& data_dir,
                                          std::string_view agent_id, std::string_view workspace);

// Appends {local time now, chat id, summary} to the log in `memory_dir` (made when missing)
// and keeps the newest kReflectionLogLimit entries. A log that exists but cannot be read or
// parsed is left as it is, without the entry; a failed write is ignored. Blocking; any thread.
void append_reflection_log(const std::filesystem::path& memory_dir, std::string_view chat_id,
                           std::string_view summary);

// The entries of the log at `path` in file order; empty when it is missing, unreadable or not
// a list of complete entries. Never writes. Blocking; any thread.
std::vector<records::ReflectionLogEntry> read_reflection_log(const std::filesystem::path& path);

}  // namespace quenlow::services::reflection
