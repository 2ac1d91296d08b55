/*
 * Converts between system clock instants and RFC 3339 text. Writing splits the instant into UTC
 * calendar fields and leaves only the fraction to a helper. Reading passes one Scanner from step
 * to step, each consuming its part of the text, and hands the collected fields and the offset to
 * from_utc_civil at the end.
 */
#include "support/time/rfc3339.h"

#include <cstdio>

#include "support/time/civil.h"

namespace quenlow::timefmt {
namespace {

// ".fff", ".ffffff" or ".fffffffff", or "" for a whole second.
std::string fraction_text(std::uint32_t nanos) {
  char buffer[16];
  if (nanos == 0) return std::string();
  // The coarsest unit is tried first, so the shortest exact form wins: 500'000'000 gives ".500",
  // while 1'500'000 fails this test and gives ".001500".
  if (nanos % 1'000'000 == 0) {
    std::snprintf(buffer, sizeof buffer, ".%03u", nanos / 1'000'000);
  } else if (nanos % 1'000 == 0) {
    std::snprintf(buffer, sizeof buffer, ".%06u", nanos / 1'000);
  } else {
    std::snprintf(buffer, sizeof buffer, ".%09u", nanos);
  }
  return buffer;
}

// Reads "Z", "z" or "+HH:MM" / "-HH:MM" as seconds east of UTC.
bool scan_offset(Scanner& scanner, int& offset_seconds) {
  char sign = 0;
  if (scanner.one_of("Zz", sign)) {
    offset_seconds = 0;
    return true;
  }
  unsigned hours = 0;
  unsigned minutes = 0;
  if (!scanner.one_of("+-", sign) || !scanner.digits(2, hours) || !scanner.literal(':') ||
      !scanner.digits(2, minutes) || hours > 23 || minutes > 59) {
    return false;
  }
  // "-05:30" gives 5 * 3600 + 30 * 60 = 19800 here and -19800 once the sign is applied.
  const int magnitude = static_cast<int>(hours * 3600 + minutes * 60);
  offset_seconds = sign == '-' ? -magnitude : magnitude;
  return true;
}

}  // namespace

std::string rfc3339_utc(std::chrono::system_clock::time_point instant) {
  const CivilTime civil = utc_civil(instant);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02u:%02u:%02u", civil.year, civil.month,
                civil.day, civil.hour, civil.minute, civil.second);
  return buffer + fraction_text(civil.nanos) + "+00:00";
}

std::optional<std::chrono::system_clock::time_point> parse_rfc3339(std::string_view text) {
  Scanner scanner(text);
  CivilTime civil;
  char separator = 0;
  int offset_seconds = 0;
  if (!scan_date(scanner, civil) || !scanner.one_of("Tt ", separator) ||
      !scan_time_of_day(scanner, civil)) {
    return std::nullopt;
  }
  if (scanner.literal('.') && !scanner.fraction(civil.nanos)) return std::nullopt;
  // The offset is mandatory: a text that stops after the time is refused, not taken as UTC.
  if (!scan_offset(scanner, offset_seconds) || !scanner.at_end()) return std::nullopt;
  return from_utc_civil(civil, true, std::chrono::seconds{offset_seconds});
}

}  // namespace quenlow::timefmt
