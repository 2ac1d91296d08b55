/*
 * Turns instants into UTC text or epoch milliseconds and reads the SQLite form back. The overloads
 * without an argument pass the current time to those that take an instant.
 */
#include "support/time/utc_format.h"

#include <cstdio>
#include <ctime>

#include "support/time/civil.h"
#include "support/time/strftime.h"

namespace quenlow::timefmt {

using std::chrono::system_clock;

std::string utc_sqlite_now(system_clock::time_point instant) {
  // The fraction in civil.nanos is not printed, so reading the text back gives the start of that
  // second.
  const CivilTime civil = utc_civil(instant);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02u:%02u:%02u", civil.year, civil.month,
                civil.day, civil.hour, civil.minute, civil.second);
  return buffer;
}

std::string utc_sqlite_now() {
  return utc_sqlite_now(system_clock::now());
}

std::optional<system_clock::time_point> parse_sqlite_utc(std::string_view text) {
  Scanner scanner(text);
  CivilTime civil;
  if (!scan_date(scanner, civil) || !scanner.literal(' ') || !scan_time_of_day(scanner, civil) ||
      !scanner.at_end()) {
    return std::nullopt;
  }
  return from_utc_civil(civil, false);
}

std::string format_utc(system_clock::time_point instant, const char* pattern) {
  // Floor, not a truncating cast: half a second before the epoch belongs to second -1, and
  // truncation would make it 0.
  const std::time_t epoch_seconds =
      std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
  std::tm fields{};
  gmtime_r(&epoch_seconds, &fields);
  return format_fields(fields, pattern);
}

std::int64_t epoch_millis(system_clock::time_point instant) {
  return std::chrono::floor<std::chrono::milliseconds>(instant).time_since_epoch().count();
}

std::int64_t epoch_millis() {
  return epoch_millis(system_clock::now());
}

}  // namespace quenlow::timefmt
