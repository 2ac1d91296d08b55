// The agent page's activity figures and daily log, counted in days of the UTC calendar: an
// agent's reflections in one workspace (its `reflection_log.json`) and the workspace's
// conversation copies by the day they last changed.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "records/command_results.h"

namespace quenlow::services::workspace {

// "今天" for 0, "昨天" for 1, else "{n} 天前" (a day after today gives a negative n).
std::string relative_day_label(std::int64_t days_before_today);

// Today's reflections and conversation copies, every reflection with a valid time, and the 90
// days up to today (oldest first) with their reflection counts. A reflection's day is the date
// written in its "time" ("%Y-%m-%d %H:%M:%S"); a copy's day is the UTC date of its last write.
// A missing or malformed history counts nothing. Throws agent_files::Error with the system's
// text when the conversations folder cannot be listed.
records::AwarenessActivity awareness_activity(const std::filesystem::path& app_data_dir,
                                              std::string_view agent_id,
                                              const std::filesystem::path& workspace,
                                              std::chrono::system_clock::time_point now);

// The workspace's conversation copies (names ending exactly ".json") grouped by the UTC day of
// their last write, newest day first, names (the chat ids) in byte order. No conversations
// folder gives none. Throws agent_files::Error when the folder or an entry cannot be read.
std::vector<records::DailyLogGroup> daily_logs(const std::filesystem::path& workspace,
                                               std::chrono::system_clock::time_point now);

}  // namespace quenlow::services::workspace
