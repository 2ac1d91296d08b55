// The conversion of a scheduled task stored in the legacy form (a keyword in `cron`, the
// instruction in `prompt`) into a name, a schedule and a run payload.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quenlow::db::init {

struct LegacyTaskConversion {
  std::string name;      // the prompt, cut to 24 bytes at a character boundary plus "…"
  std::string schedule;  // compact JSON, keys sorted
  std::string payload;   // compact JSON, keys sorted
};

// "hourly" and "daily" become cron schedules, "every_{N}m" and "every_{N}h" interval schedules,
// anything else the daily cron schedule.
LegacyTaskConversion convert_legacy_task(std::string_view cron, std::string_view prompt);

// The interval in milliseconds of an "every_" value given without that prefix: "{N}m" minutes,
// "{N}h" hours; 60 minutes when N is no signed 64-bit integer, when the unit is missing or other,
// and when the product does not fit in 64 bits.
std::int64_t legacy_every_ms(std::string_view rest);

}  // namespace quenlow::db::init
