// RFC 3339 time stamps as the scheduler writes and reads them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quenlow::timefmt {

// "YYYY-MM-DDTHH:MM:SS[.fff|.ffffff|.fffffffff]+00:00": the fraction only when the instant has
// one, with the fewest of 3, 6 or 9 digits that are exact; the offset is never written "Z".
std::string rfc3339_utc(std::chrono::system_clock::time_point instant);

// The instant of an RFC 3339 date-time: date, "T", "t" or a blank, time of day to the second with
// an optional fraction (digits past nanoseconds dropped), then "Z", "z" or a sign and HH:MM, and
// nothing after. A second of 60 (a leap second) reads as the next minute's start.
std::optional<std::chrono::system_clock::time_point> parse_rfc3339(std::string_view text);

}  // namespace quenlow::timefmt
