// compute_next_run: the one writer of every `next_run` value. A schedule of kind "at" runs once
// at a local wall-clock time, "every" a period after the last run, "cron" at the expression's
// matches in the schedule's wall-clock time, optionally passing over public holidays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "services/scheduler/cron_expression.h"
#include "services/scheduler/machine_time.h"
#include "support/json/value.h"

namespace quenlow::db {
struct ScheduledTask;
}

namespace quenlow::services::scheduler {

// Candidates a holiday-skipping schedule examines before it gives up.
inline constexpr int kHolidayCandidates = 3650;

// The fixed offset (seconds east of UTC, no daylight saving) of one of the 26 zone names of the
// holiday table, matched exactly; none for any other name.
std::optional<std::int64_t> table_zone_offset(std::string_view name);

// The rules a cron schedule's fields and holiday dates are read in: the table's fixed offset
// when `tz` is a table name, else the machine's local zone.
ZoneRules cron_zone_rules(const std::optional<std::string>& tz, const MachineTime& machine);

// The first match of `expr` strictly after the whole second `after` (UTC seconds), skipping
// candidates whose date under `zone` is a holiday when `skip_holidays` (at most
// kHolidayCandidates of them); none when there is no such match.
std::optional<std::int64_t> next_cron_run(const CronExpression& expr, const ZoneRules& zone,
                                          bool skip_holidays, std::int64_t after);

// The next run of a stored schedule as an RFC 3339 UTC stamp ("…+00:00"), or none for an
// unreadable schedule, an invalid or exhausted expression, a past or non-existent "at" time.
// `last_run` is the task's stored last run (used by "every" only). Never throws; any thread.
std::optional<std::string> compute_next_run(const json::Value& schedule,
                                            const std::optional<std::string>& last_run,
                                            const MachineTime& machine);
std::optional<std::string> compute_next_run(const json::Value& schedule,
                                            const std::optional<std::string>& last_run);

// The next run of a task row from its stored schedule and last run.
std::optional<std::string> next_run_for_task(const db::ScheduledTask& task,
                                             const MachineTime& machine);

}  // namespace quenlow::services::scheduler
