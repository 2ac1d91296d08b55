// The offset rules cron fields and holiday dates are read in: a fixed offset, or a zone of the
// operating system's time-zone database with its daylight-saving changes (the listed ones, then
// the rule at the end of the zone's file, so daylight saving goes on after 2037). Times are
// whole seconds since 1970-01-01T00:00:00, UTC for instants and the zone's wall clock for local
// times.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace date {
class time_zone;
}
namespace quenlow::timefmt {
class PosixTzRule;
}

namespace quenlow::services::scheduler {

inline constexpr std::int64_t kEndOfTime = std::numeric_limits<std::int64_t>::max() / 4;
inline constexpr std::int64_t kStartOfTime = -kEndOfTime;

// A stretch of instants [begin, end) with one offset; `previous_offset` is the offset just before
// `begin` (equal to `offset` where nothing changed or nothing is known).
struct ZonePeriod {
  std::int64_t begin = kStartOfTime;
  std::int64_t end = kEndOfTime;
  std::int64_t offset = 0;
  std::int64_t previous_offset = 0;
};

// How a local time maps to instants: one, none (skipped by a change forward) or two (repeated).
struct LocalInstants {
  int count = 0;
  std::int64_t first = 0;   // when count is 1 or 2
  std::int64_t second = 0;  // when count is 2
};

// Cheap to copy; the zone data belongs to the tz database and the rules read from the zone
// files, which live until the process ends.
class ZoneRules {
 public:
  static ZoneRules fixed(std::int64_t offset_seconds);
  // The zone of that name in the OS database, or none when it has no such zone.
  static std::optional<ZoneRules> named(std::string_view name);
  // The machine's zone: TZ when set (empty meaning UTC), else /etc/localtime; UTC when neither
  // names a known zone. Reads the environment and the file system on every call.
  static ZoneRules machine();

  ZonePeriod period_at(std::int64_t instant) const;
  std::int64_t offset_at(std::int64_t instant) const { return period_at(instant).offset; }
  LocalInstants instants_of(std::int64_t local_time) const;
  bool is_fixed() const { return zone_ == nullptr; }

 private:
  ZoneRules() = default;
  explicit ZoneRules(const date::time_zone* zone);
  // The period without its previous offset.
  ZonePeriod bare_period_at(std::int64_t instant) const;

  const date::time_zone* zone_ = nullptr;
  const timefmt::PosixTzRule* footer_ = nullptr;  // none: the file has no rule
  std::int64_t fixed_offset_ = 0;
};

}  // namespace quenlow::services::scheduler
