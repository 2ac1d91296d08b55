/*
 * Packs a UTC instant into the two 16-bit ZIP fields and unpacks them again, both ways with the
 * same bit layout.
 */
#include "support/zip/dos_time.h"

namespace quenlow::zip {

using namespace std::chrono;

DosDateTime dos_time_utc(system_clock::time_point instant) {
  const auto day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss<seconds> tod{floor<seconds>(instant - day)};
  const int y = static_cast<int>(date.year());
  // The year has 7 bits, so 1980 + 127 = 2107 is the last that fits.
  if (y < 1980 || y > 2107) return DosDateTime{};
  DosDateTime out;
  // 2024-03-05 packs as (44 << 9) | (3 << 5) | 5 = 22629.
  out.date =
      static_cast<std::uint16_t>(((y - 1980) << 9) | (static_cast<unsigned>(date.month()) << 5) |
                                 static_cast<unsigned>(date.day()));
  out.time = static_cast<std::uint16_t>((tod.hours().count() << 11) | (tod.minutes().count() << 5) |
                                        (tod.seconds().count() / 2));
  return out;
}

system_clock::time_point from_dos_time(DosDateTime value) {
  const year_month_day date{year{1980 + (value.date >> 9)}, month{(value.date >> 5) & 0xFu},
                            day{value.date & 0x1Fu}};
  const sys_days day_point{date};
  // The seconds field counts two-second steps: 15 reads as 30.
  return day_point + hours{value.time >> 11} + minutes{(value.time >> 5) & 0x3F} +
         seconds{(value.time & 0x1F) * 2};
}

}  // namespace quenlow::zip
