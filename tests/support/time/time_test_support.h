// Instants built from UTC calendar fields, for the time tests.
#pragma once

#include <chrono>

namespace quenlow::timefmt::testing {

using Clock = std::chrono::system_clock;

// The instant of a UTC date and time, plus `extra` (for fractions of a second).
inline Clock::time_point utc(int y, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0,
                             unsigned s = 0, Clock::duration extra = Clock::duration::zero()) {
  using namespace std::chrono;
  return time_point_cast<Clock::duration>(sys_days{year{y} / month{mo} / day{d}} + hours{h} +
                                          minutes{mi} + seconds{s}) +
         extra;
}

}  // namespace quenlow::timefmt::testing
