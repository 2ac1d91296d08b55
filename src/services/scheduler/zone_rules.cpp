#include "services/scheduler/zone_rules.h"

#include <date/tz.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

#include "support/time/posix_tz_rule.h"

namespace quenlow::services::scheduler {
namespace {

using date::sys_seconds;
using std::chrono::seconds;

constexpr std::int64_t kSecondsPerDay = 86400;
// The date library ends a zone's last listed period at the end of its calendar (year 32767);
// a period that ends after this has no listed change after it.
constexpr std::int64_t kLastListedEnd = 253402300800;  // 10000-01-01T00:00:00Z
// Where the OS tz database the date library reads keeps its zone files.
constexpr std::string_view kZoneInfoDir = "/usr/share/zoneinfo/";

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

// The rule at the end of the zone's file, read once per zone and kept for the process, like the
// tz database itself; none when the file has none or cannot be read.
const timefmt::PosixTzRule* footer_rule(const date::time_zone& zone) {
  static std::mutex mutex;
  static std::map<std::string, std::optional<timefmt::PosixTzRule>, std::less<>> rules;
  std::lock_guard lock(mutex);
  auto [found, added] = rules.try_emplace(zone.name());
  if (added) {
    std::ifstream in(std::string(kZoneInfoDir) + zone.name(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (const std::optional<std::string> footer = timefmt::tzif_footer(bytes)) {
      found->second = timefmt::PosixTzRule::parse(*footer);
    }
  }
  return found->second ? &*found->second : nullptr;
}

}  // namespace

ZoneRules::ZoneRules(const date::time_zone* zone) : zone_(zone), footer_(footer_rule(*zone)) {}

ZoneRules ZoneRules::fixed(std::int64_t offset_seconds) {
  ZoneRules rules;
  rules.fixed_offset_ = offset_seconds;
  return rules;
}

std::optional<ZoneRules> ZoneRules::named(std::string_view name) {
  if (name.empty()) return std::nullopt;
  try {
    return ZoneRules(date::locate_zone(name));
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
    return ZoneRules(date::current_zone());
  } catch (const std::exception&) {
    return fixed(0);
  }
}

ZonePeriod ZoneRules::period_at(std::int64_t instant) const {
  ZonePeriod period = bare_period_at(instant);
  if (period.begin != kStartOfTime)
    period.previous_offset = bare_period_at(period.begin - 1).offset;
  return period;
}

// Beyond the zone's last listed change the file's rule holds.
ZonePeriod ZoneRules::bare_period_at(std::int64_t instant) const {
  if (zone_ == nullptr) return ZonePeriod{kStartOfTime, kEndOfTime, fixed_offset_, fixed_offset_};
  const auto info = zone_->get_info(sys_seconds{seconds{instant}});
  ZonePeriod period;
  period.begin = clamp_bound(info.begin.time_since_epoch().count());
  period.end = clamp_bound(info.end.time_since_epoch().count());
  period.offset = info.offset.count();
  if (footer_ != nullptr && info.end.time_since_epoch().count() >= kLastListedEnd) {
    const timefmt::PosixTzRule::Period rule = footer_->period_at(instant);
    period.begin = std::max(period.begin, clamp_bound(rule.begin));
    period.end = clamp_bound(rule.end);
    period.offset = rule.offset;
  }
  period.previous_offset = period.offset;
  return period;
}

// The offsets in force a day before and a day after the wall-clock time are the candidates
// (changes lie days apart and shift by less than a day); each one that maps back to itself is
// an instant of the local time.
LocalInstants ZoneRules::instants_of(std::int64_t local_time) const {
  if (zone_ == nullptr) return LocalInstants{1, local_time - fixed_offset_, 0};
  const std::int64_t earlier = offset_at(local_time - kSecondsPerDay);
  const std::int64_t later = offset_at(local_time + kSecondsPerDay);
  LocalInstants found;
  const auto take_if_valid = [this, local_time, &found](std::int64_t offset) {
    const std::int64_t instant = local_time - offset;
    if (offset_at(instant) != offset) return;
    (found.count == 0 ? found.first : found.second) = instant;
    ++found.count;
  };
  take_if_valid(earlier);
  if (later != earlier) take_if_valid(later);
  if (found.count == 2 && found.second < found.first) std::swap(found.first, found.second);
  return found;
}

}  // namespace quenlow::services::scheduler
