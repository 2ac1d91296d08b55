// The debug log: plain trace lines appended to debug.log in the application data folder, for
// people reading the file. Separate from the structured log.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quenlow::core {

// "[MM-DD HH:MM:SS.mmm] {message}\n" with the current local time.
std::string debug_log_line(std::string_view message);

// Appends one line to debug.log in the application data folder. Writes nothing when the folder
// cannot be resolved or does not exist (the folder is never created) or the file cannot be
// opened; every failure is silent. A new file is owner-only. Each line goes out in one write,
// so lines of concurrent callers never mix. Blocking; any thread.
void debug_log(std::string_view message);

// As debug_log, into `file`.
void debug_log_to(const std::filesystem::path& file, std::string_view message);

}  // namespace quenlow::core
