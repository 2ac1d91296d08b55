/*
 * Turns a stored schedule and the last run into the stamp of the next run. The JSON is decoded
 * into one of three schedule kinds, a visitor hands it to the matching next_ helper, and the time
 * point that comes back is formatted as UTC text. A failure at any stage becomes an empty result,
 * so callers cannot tell a broken schedule from one that has no further run. Nothing is kept
 * between calls: the clock and the local zone both come from the MachineTime passed in.
 */
#include "services/scheduler/next_run.h"

#include <algorithm>
#include <array>
#include <limits>
#include <nlohmann/json.hpp>
#include <variant>

#include "db/scheduled_task.h"
#include "records/schedule.h"
#include "services/scheduler/cron_search.h"
#include "services/scheduler/holidays.h"
#include "support/json/io.h"
#include "support/time/civil.h"
#include "support/time/rfc3339.h"

namespace quenlow::services::scheduler {
namespace {

using std::chrono::system_clock;
using TimePoint = system_clock::time_point;

// Floor for interval schedules: an every_ms of 5000, zero or a negative number is raised to 60000,
// so the computed run always lies after its start.
constexpr std::int64_t kMinimumPeriodMs = 60000;

struct TableZone {
  std::string_view name;
  std::int64_t offset;
};

// The offsets hold all year: 09:00 in Europe/Paris is 08:00 UTC in July as in January. Keep the
// array size equal to the number of rows, because a larger size would add entries with an empty
// name and offset 0 that a lookup of an empty name would match.
constexpr std::array<TableZone, 26> kTableZones = {{
    {"UTC", 0},
    {"GMT", 0},
    {"Etc/UTC", 0},
    {"Asia/Shanghai", 28800},
    {"Asia/Hong_Kong", 28800},
    {"Asia/Taipei", 28800},
    {"Asia/Singapore", 28800},
    {"Asia/Kuala_Lumpur", 28800},
    {"Asia/Manila", 28800},
    {"Asia/Tokyo", 32400},
    {"Asia/Seoul", 32400},
    {"Asia/Kolkata", 19800},
    {"Asia/Dubai", 14400},
    {"Europe/London", 0},
    {"Europe/Paris", 3600},
    {"Europe/Berlin", 3600},
    {"Europe/Madrid", 3600},
    {"Europe/Rome", 3600},
    {"America/New_York", -18000},
    {"America/Chicago", -21600},
    {"America/Denver", -25200},
    {"America/Los_Angeles", -28800},
    {"America/Sao_Paulo", -10800},
    {"Australia/Sydney", 36000},
    {"Australia/Melbourne", 36000},
    {"Pacific/Auckland", 43200},
}};

// Only json::Error is turned into an empty result here; other exceptions travel on to the catch in
// compute_next_run.
std::optional<records::ScheduleSpec> try_read_schedule(const json::Value& schedule) {
  try {
    return json::from_value<records::ScheduleSpec>(schedule);
  } catch (const json::Error&) {
    return std::nullopt;
  }
}

TimePoint from_seconds(std::int64_t seconds) {
  return TimePoint{std::chrono::seconds{seconds}};
}

std::int64_t whole_seconds(TimePoint instant) {
  // floor rounds towards the past on both sides of 1970: 10.9 s gives 10 and -0.5 s gives -1,
  // where a plain duration_cast would give 0.
  return std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
}

// "%Y-%m-%dT%H:%M" exactly, as seconds of wall-clock time since 1970-01-01T00:00.
std::optional<std::int64_t> parse_wall_clock(std::string_view text) {
  timefmt::Scanner scanner(text);
  timefmt::CivilTime civil;
  // The at_end check refuses trailing text, so a value with seconds such as 2030-03-01T09:30:00 is
  // rejected and not cut short.
  if (!timefmt::scan_date(scanner, civil) || !scanner.literal('T') ||
      !scanner.digits(2, civil.hour) || !scanner.literal(':') || !scanner.digits(2, civil.minute) ||
      !scanner.at_end()) {
    return std::nullopt;
  }
  // The fields are read as if they were UTC only to get a plain count of seconds; next_at applies
  // the real zone offset through instants_of.
  const auto as_utc = timefmt::from_utc_civil(civil, false);
  if (!as_utc) return std::nullopt;
  return whole_seconds(*as_utc);
}

std::optional<TimePoint> next_at(const records::ScheduleAt& at, const MachineTime& machine) {
  const auto wall = parse_wall_clock(at.at);
  if (!wall) return std::nullopt;
  const LocalInstants instants = machine.local_zone().instants_of(*wall);
  // A wall-clock time must name exactly one instant. Count 0 means a change forward skipped it,
  // count 2 that a change back repeated it, and neither gives a run.
  if (instants.count != 1) return std::nullopt;
  const TimePoint instant = from_seconds(instants.first);
  // A time equal to now already counts as past.
  if (instant <= machine.now()) return std::nullopt;
  return instant;
}

// Adds one period to the last run and does not compare the sum with the clock: a last run at 10:00
// with a period of one hour gives 11:00 even when it is now 15:00.
std::optional<TimePoint> next_every(const records::ScheduleEvery& every,
                                    const std::optional<std::string>& last_run,
                                    const MachineTime& machine) {
  const std::int64_t period_ms = std::max(every.every_ms, kMinimumPeriodMs);
  std::optional<TimePoint> start;
  if (last_run) start = timefmt::parse_rfc3339(*last_run);
  // Covers both a task that never ran and a last run that does not parse.
  if (!start) start = machine.now();
  using Ticks = TimePoint::duration;
  const auto ticks_per_ms = std::chrono::duration_cast<Ticks>(std::chrono::milliseconds{1}).count();
  const auto base = start->time_since_epoch().count();
  // Dividing the room left above the start by the ticks per millisecond tests for overflow before
  // anything is multiplied. With nanosecond ticks one millisecond is 1000000 ticks.
  if (period_ms > (std::numeric_limits<Ticks::rep>::max() - base) / ticks_per_ms) {
    return std::nullopt;
  }
  return *start + std::chrono::milliseconds{period_ms};
}

std::optional<TimePoint> next_cron(const records::ScheduleCron& cron, const MachineTime& machine) {
  const ZoneRules zone = cron_zone_rules(cron.tz, machine);
  const auto expr = try_parse_cron(cron.expr);
  if (!expr) return std::nullopt;
  const auto next = next_cron_run(*expr, zone, cron.skip_holidays, whole_seconds(machine.now()));
  if (!next) return std::nullopt;
  return from_seconds(*next);
}

std::chrono::year_month_day local_date(std::int64_t instant, const ZoneRules& zone) {
  const std::int64_t local = instant + zone.offset_at(instant);
  // Integer division rounds towards zero, so a negative remainder takes one more day off: local
  // second -1 gives 0 - 1 = day -1, which is 1969-12-31.
  const std::int64_t day = local / 86400 - (local % 86400 < 0 ? 1 : 0);
  return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{day}}};
}

}  // namespace

std::optional<std::int64_t> table_zone_offset(std::string_view name) {
  for (const auto& zone : kTableZones) {
    if (zone.name == name) return zone.offset;
  }
  return std::nullopt;
}

ZoneRules cron_zone_rules(const std::optional<std::string>& tz, const MachineTime& machine) {
  if (tz) {
    if (const auto offset = table_zone_offset(*tz)) return ZoneRules::fixed(*offset);
  }
  return machine.local_zone();
}

std::optional<std::int64_t> next_cron_run(const CronExpression& expr, const ZoneRules& zone,
                                          bool skip_holidays, std::int64_t after) {
  if (!skip_holidays) return next_cron_instant(expr, zone, after);
  // The bound counts candidates, not days: an expression that matches once a day can pass over
  // 3650 days, one that matches every minute about two and a half.
  for (int examined = 0; examined < kHolidayCandidates; ++examined) {
    const auto candidate = next_cron_instant(expr, zone, after);
    if (!candidate) return std::nullopt;
    if (!is_holiday(local_date(*candidate, zone))) return candidate;
    // The rejected candidate becomes the new lower bound; without this step the search would find
    // the same instant again.
    after = *candidate;
  }
  return std::nullopt;
}

std::optional<std::string> compute_next_run(const json::Value& schedule,
                                            const std::optional<std::string>& last_run,
                                            const MachineTime& machine) {
  try {
    const auto spec = try_read_schedule(schedule);
    if (!spec) return std::nullopt;
    const std::optional<TimePoint> next = std::visit(
        [&](const auto& variant) -> std::optional<TimePoint> {
          using T = std::decay_t<decltype(variant)>;
          if constexpr (std::is_same_v<T, records::ScheduleAt>) {
            return next_at(variant, machine);
          } else if constexpr (std::is_same_v<T, records::ScheduleEvery>) {
            return next_every(variant, last_run, machine);
          } else {
            // Takes whatever kind is left. An alternative added to ScheduleSpec lands here and
            // does not compile unless next_cron accepts it.
            return next_cron(variant, machine);
          }
        },
        *spec);
    if (!next) return std::nullopt;
    return timefmt::rfc3339_utc(*next);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> compute_next_run(const json::Value& schedule,
                                            const std::optional<std::string>& last_run) {
  // The temporary SystemTime lives until the whole call has returned, so passing it by reference
  // is enough.
  return compute_next_run(schedule, last_run, SystemTime{});
}

std::optional<std::string> next_run_for_task(const db::ScheduledTask& task,
                                             const MachineTime& machine) {
  return compute_next_run(task.schedule, task.last_run, machine);
}

}  // namespace quenlow::services::scheduler
