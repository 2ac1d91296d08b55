/*
 * Finds the next time an expression matches, first on a plain wall clock and then under a zone's
 * changing offsets. The civil search walks year, month, day and time of day, dropping to the start
 * of the next unit whenever one fails. The zone search runs it once per period of constant offset,
 * turns the match into an instant and moves to the next period when that instant falls outside.
 */
#include "services/scheduler/cron_search.h"

#include <algorithm>
#include <bit>
#include <chrono>

namespace quenlow::services::scheduler {
namespace {

constexpr std::int64_t kDay = 86400;

// The lowest set bit of `mask` at or above `from`, or -1.
int next_bit(std::uint64_t mask, int from, int width) {
  // Callers pass the last hit plus one, which can equal the width; the early return also keeps the
  // shift below 64.
  if (from >= width) return -1;
  const std::uint64_t rest = mask >> from;
  if (rest == 0) return -1;
  const int bit = from + std::countr_zero(rest);
  return bit < width ? bit : -1;
}

// The first matching second of the day at or after `tod`, or -1.
std::int64_t next_time_of_day(const CronExpression& e, std::int64_t tod) {
  const int h0 = static_cast<int>(tod / 3600);
  const int m0 = static_cast<int>(tod / 60 % 60);
  const int s0 = static_cast<int>(tod % 60);
  for (int h = next_bit(e.hours, h0, 24); h >= 0; h = next_bit(e.hours, h + 1, 24)) {
    const int m_from = h == h0 ? m0 : 0;
    for (int m = next_bit(e.minutes, m_from, 60); m >= 0; m = next_bit(e.minutes, m + 1, 60)) {
      // The starting minute and second bind only while the larger units are unchanged. From
      // 09:45:00 with hours 9 and 17 and minute 30, hour 9 has nothing left and the answer is
      // 17:30:00.
      const int s = next_bit(e.seconds, h == h0 && m == m0 ? s0 : 0, 60);
      if (s >= 0) return h * 3600 + m * 60 + s;
    }
  }
  return -1;
}

// Rounds down where C++ division rounds toward zero, so local time -1 is day -1 at second 86399
// instead of a negative time of day.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

std::optional<std::int64_t> next_civil_match(const CronExpression& e, std::int64_t local_time) {
  using namespace std::chrono;
  std::int64_t day_number = floor_div(local_time, kDay);
  std::int64_t tod = local_time - day_number * kDay;
  year_month_day start{sys_days{days{day_number}}};
  int y = static_cast<int>(start.year());
  unsigned mo = static_cast<unsigned>(start.month());
  unsigned d = static_cast<unsigned>(start.day());
  // An earlier year would give a negative index into the year set, so the search starts at the
  // first midnight it covers.
  if (y < kFirstCronYear) {
    y = kFirstCronYear;
    mo = 1;
    d = 1;
    tod = 0;
  }
  // A `continue` still runs the loop's increment, so skipping a unit also resets the smaller ones.
  // Only the starting year, month and day use the given remainder.
  for (; y <= kLastCronYear; ++y, mo = 1, d = 1, tod = 0) {
    if (!e.years.test(static_cast<std::size_t>(y - kFirstCronYear))) continue;
    for (; mo <= 12; ++mo, d = 1, tod = 0) {
      if (((e.months >> mo) & 1u) == 0) continue;
      const auto last = year_month_day_last{year{y}, month_day_last{month{mo}}};
      const unsigned days_in_month = static_cast<unsigned>(last.day());
      for (; d <= days_in_month; ++d, tod = 0) {
        if (((e.days_of_month >> d) & 1u) == 0) continue;
        const sys_days date{year{y} / month{mo} / day{d}};
        if (((e.days_of_week >> weekday{date}.c_encoding()) & 1u) == 0) continue;
        const std::int64_t time = next_time_of_day(e, tod);
        if (time >= 0) return date.time_since_epoch().count() * kDay + time;
      }
    }
  }
  return std::nullopt;
}

std::optional<std::int64_t> next_cron_instant(const CronExpression& e, const ZoneRules& zone,
                                              std::int64_t after) {
  std::optional<std::int64_t> best;
  std::int64_t t = after + 1;
  // The civil search of the previous period, reused while it still answers the new start.
  std::optional<std::int64_t> known_from;
  std::optional<std::int64_t> known_match;
  for (int periods = 0; periods < 4096; ++periods) {
    // A held candidate can still be beaten by an earlier instant in the next period, until the
    // walk reaches it.
    if (best && t >= *best) return best;
    const ZonePeriod period = zone.period_at(t);
    std::int64_t local_from = t + period.offset;
    // If the offset drops from -4 h to -5 h at 02:00, the clock returns to 01:00 and the search
    // resumes from 02:00.
    if (period.previous_offset > period.offset && !e.every_hour()) {
      // Wall-clock times before the end of the repeat already had their run.
      local_from = std::max(local_from, period.begin + period.previous_offset);
    }
    std::optional<std::int64_t> match;
    // The earlier search found nothing between its start and its match, so that match also answers
    // any start in between. This keeps distant matches cheap across many periods.
    if (known_from && known_match && *known_from <= local_from && *known_match >= local_from) {
      match = known_match;
    } else {
      match = next_civil_match(e, local_from);
    }
    if (!match) return best;
    known_from = local_from;
    known_match = match;
    const std::int64_t instant = *match - period.offset;
    if (instant < period.end) return best ? std::min(*best, instant) : instant;
    if (period.end >= kEndOfTime) return best;
    const std::int64_t next_offset = zone.offset_at(period.end);
    // The match is already known to lie at or past the period's end, so only the gap's upper edge
    // needs testing. Going from -5 h to -4 h at 07:00 UTC, 02:30 is below 03:00 and gives 07:30
    // UTC.
    if (next_offset > period.offset && *match < period.end + next_offset) {
      // Skipped by the change forward: runs where the old offset would have put it.
      best = best ? std::min(*best, instant) : instant;
    }
    t = period.end;
  }
  return best;
}

}  // namespace quenlow::services::scheduler
