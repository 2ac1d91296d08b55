#include "services/scheduler/zone_rules.h"

#include <date/tz.h>

#include <cstdlib>
#include <string>

namespace quenlow::services::scheduler {
namespace {

using date::local_seconds;
using date::sys_seconds;
using std::chrono::seconds;

// The tz database's own limits stand for "always" on either side.
std::int64_t clamp_bound(std::int64_t value) {
  if (value >= kEndOfTime) return kEndOfTime;
  if (value <= kStartOfTime) return kStartOfTime;
  return value;
}

// The zone name of a TZ value: ":Name", "Name" or a path into the zoneinfo folder.
std::string zone_name_of_tz(std::string_view tz) {
  if (tz.starts_with(':')) tz.remove_prefix(1);
  constexpr std::string_view kZoneInfo = "zoneinfo/";
  if (tz.starts_with('/')) {
    const auto at = tz.rfind(kZoneInfo);
    if (at != std::string_view::npos) tz.remove_prefix(at + kZoneInfo.size());
  }
  return std::string(tz);
}

}  // namespace

ZoneRules ZoneRules::fixed(std::int64_t offset_seconds) {
  ZoneRules rules;
  rules.fixed_offset_ = offset_seconds;
  return rules;
}

std::optional<ZoneRules> ZoneRules::named(std::string_view name) {
  if (name.empty()) return std::nullopt;
  try {
    ZoneRules rules;
    rules.zone_ = date::locate_zone(name);
    return rules;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

ZoneRules ZoneRules::machine() {
  if (const char* tz = std::getenv("TZ")) {
    const std::string name = zone_name_of_tz(tz);
    if (name.empty() || name == "UTC" || name == "Etc/UTC") return fixed(0);
    if (auto rules = named(name)) return *rules;
    return fixed(0);
  }
  try {
    ZoneRules rules;
    rules.zone_ = date::current_zone();
    return rules;
  } catch (const std::exception&) {
    return fixed(0);
  }
}

ZonePeriod ZoneRules::period_at(std::int64_t instant) const {
  if (zone_ == nullptr) return ZonePeriod{kStartOfTime, kEndOfTime, fixed_offset_, fixed_offset_};
  const auto info = zone_->get_info(sys_seconds{seconds{instant}});
  ZonePeriod period;
  period.begin = clamp_bound(info.begin.time_since_epoch().count());
  period.end = clamp_bound(info.end.time_since_epoch().count());
  period.offset = info.offset.count();
  period.previous_offset = period.offset;
  if (period.begin != kStartOfTime) {
    period.previous_offset = zone_->get_info(info.begin - seconds{1}).offset.count();
  }
  return period;
}

LocalInstants ZoneRules::instants_of(std::int64_t local_time) const {
  if (zone_ == nullptr) return LocalInstants{1, local_time - fixed_offset_, 0};
  const auto info = zone_->get_info(local_seconds{seconds{local_time}});
  switch (info.result) {
    case date::local_info::unique:
      return LocalInstants{1, local_time - info.first.offset.count(), 0};
    case date::local_info::ambiguous:
      return LocalInstants{2, local_time - info.first.offset.count(),
                           local_time - info.second.offset.count()};
    default:
      return LocalInstants{};
  }
}

}  // namespace quenlow::services::scheduler
