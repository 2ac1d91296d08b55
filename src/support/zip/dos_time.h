// MS-DOS dates and times as ZIP headers store them: two seconds a step, years 1980-2107.
#pragma once

#include <chrono>
#include <cstdint>

namespace quenlow::zip {

struct DosDateTime {
  std::uint16_t date = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
  std::uint16_t time = 0;
};

// `instant` in UTC with the seconds halved and rounded down (59 is stored as 58); an instant
// before 1980 or after 2107 becomes 1980-01-01 00:00:00.
DosDateTime dos_time_utc(std::chrono::system_clock::time_point instant);

// The instant the fields name, read as UTC (an impossible date reads as the nearest real one).
std::chrono::system_clock::time_point from_dos_time(DosDateTime value);

}  // namespace quenlow::zip
