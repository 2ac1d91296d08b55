/*
 * Writes instants as local time by way of the C library's std::tm. local_fields does the zone
 * conversion for every format; the log stamp adds milliseconds itself, since std::tm has none, and
 * the others go through format_local.
 */
#include "support/time/local_format.h"

#include <cstdio>
#include <ctime>

#include "support/time/strftime.h"

namespace quenlow::timefmt {
namespace {

using std::chrono::system_clock;

std::tm local_fields(system_clock::time_point instant) {
  // Rounds down to match the milliseconds of local_log_stamp, also before 1970.
  const std::time_t seconds =
      std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
  std::tm fields{};
  // Fills the caller's struct, unlike localtime, whose result is shared between calls.
  localtime_r(&seconds, &fields);
  return fields;
}

}  // namespace

std::string local_log_stamp(system_clock::time_point instant) {
  const std::tm fields = local_fields(instant);
  // The difference of two roundings down is 0 to 999, whatever the sign of the instant.
  const auto millis = std::chrono::floor<std::chrono::milliseconds>(instant) -
                      std::chrono::floor<std::chrono::seconds>(instant);
  char buffer[32];
  // tm_mon counts from 0.
  std::snprintf(buffer, sizeof buffer, "%02d-%02d %02d:%02d:%02d.%03d", fields.tm_mon + 1,
                fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec,
                static_cast<int>(millis.count()));
  return buffer;
}

std::string local_log_stamp() {
  return local_log_stamp(system_clock::now());
}

std::string local_datetime(system_clock::time_point instant) {
  return format_local(instant, "%Y-%m-%d %H:%M:%S");
}

std::string local_datetime() {
  return local_datetime(system_clock::now());
}

std::string format_local(system_clock::time_point instant, const char* pattern) {
  return format_fields(local_fields(instant), pattern);
}

}  // namespace quenlow::timefmt
