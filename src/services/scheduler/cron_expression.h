// The cron dialect of scheduled tasks: shorthands, five fields (minute first, day of week 0-7),
// six fields (second first, day of week 1-7 from Sunday) and seven (six and a year).
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quenlow::services::scheduler {

// The last year any expression can match.
inline constexpr int kLastCronYear = 2100;
inline constexpr int kFirstCronYear = 1970;

// A parsed expression: the set of values each field holds. Day of week counts 0 Sunday to
// 6 Saturday whatever form it was written in. Day of month and day of week must both hold.
struct CronExpression {
  std::uint64_t seconds = 0;  // bit n: second n
  std::uint64_t minutes = 0;
  std::uint32_t hours = 0;
  std::uint32_t days_of_month = 0;                        // bit n: day n (1..31)
  std::uint16_t months = 0;                               // bit n: month n (1..12)
  std::uint8_t days_of_week = 0;                          // bit n: weekday n (0 Sunday..6 Saturday)
  std::bitset<kLastCronYear - kFirstCronYear + 1> years;  // bit n: year 1970 + n

  bool every_hour() const { return hours == 0xFFFFFFu; }
};

// The expression of `text`, or none when it is not in the dialect (any field out of range, a
// backward range, a step of 0, an unknown name, a field count other than 5, 6 or 7). Pure.
std::optional<CronExpression> try_parse_cron(std::string_view text);

}  // namespace quenlow::services::scheduler
