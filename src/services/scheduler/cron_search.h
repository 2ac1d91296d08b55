// Where a cron expression matches: in the wall-clock time of a zone's rules, found field by field
// (years, months and days are skipped whole), never by stepping through minutes.
#pragma once

#include <cstdint>
#include <optional>

#include "services/scheduler/cron_expression.h"
#include "services/scheduler/zone_rules.h"

namespace quenlow::services::scheduler {

// The first local time at or after `local_time` whose fields all match, or none when there is
// none up to the end of 2100. Times are seconds of wall-clock time since 1970-01-01T00:00:00.
std::optional<std::int64_t> next_civil_match(const CronExpression& expr, std::int64_t local_time);

// The first instant strictly after `after` (UTC seconds) whose wall-clock time under `zone`
// matches, or none. A wall-clock time skipped by a change forward fires at the instant it would
// have had without the change (so "30 2" on a spring-forward night runs at 03:30); a time
// repeated by a change back fires once, at its first occurrence, unless the expression matches
// every hour, whose runs follow the real hours through both passes.
std::optional<std::int64_t> next_cron_instant(const CronExpression& expr, const ZoneRules& zone,
                                              std::int64_t after);

}  // namespace quenlow::services::scheduler
