// Texts of an instant in UTC: SQLite's datetime('now') form, strftime patterns, epoch counts.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenlow::timefmt {

// "YYYY-MM-DD HH:MM:SS" in UTC, the text SQLite's datetime('now') writes.
std::string utc_sqlite_now(std::chrono::system_clock::time_point instant);
std::string utc_sqlite_now();

// The instant of a text in exactly the form "YYYY-MM-DD HH:MM:SS", read as UTC; none when the
// text has another form or names no real date and time.
std::optional<std::chrono::system_clock::time_point> parse_sqlite_utc(std::string_view text);

// `instant` in UTC written by strftime's `pattern` (for example "%Y-%m-%d %H:%M").
std::string format_utc(std::chrono::system_clock::time_point instant, const char* pattern);

// Milliseconds since 1970-01-01T00:00:00Z, rounded down.
std::int64_t epoch_millis(std::chrono::system_clock::time_point instant);
std::int64_t epoch_millis();

}  // namespace quenlow::timefmt
