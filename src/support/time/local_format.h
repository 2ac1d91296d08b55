// Texts of an instant in the machine's local time zone (as the TZ environment sets it).
#pragma once

#include <chrono>
#include <string>

namespace quenlow::timefmt {

// "MM-DD HH:MM:SS.mmm" with milliseconds rounded down, e.g. "03-14 09:05:07.042".
std::string local_log_stamp(std::chrono::system_clock::time_point instant);
std::string local_log_stamp();

// "YYYY-MM-DD HH:MM:SS", e.g. "2026-12-14 08:05:09".
std::string local_datetime(std::chrono::system_clock::time_point instant);
std::string local_datetime();

// `instant` in local time written by strftime's `pattern` (for example "%Y-%m-%d %H:%M").
std::string format_local(std::chrono::system_clock::time_point instant, const char* pattern);

}  // namespace quenlow::timefmt
