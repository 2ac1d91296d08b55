// Time texts from outside (SQLite datetimes, RFC 3339 stamps): any text reads as an instant or
// none, and an instant read writes back as a text that reads to the same instant.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "support/time/civil.h"
#include "support/time/rfc3339.h"
#include "support/time/utc_format.h"

using namespace quenlow;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  if (const auto instant = timefmt::parse_sqlite_utc(text)) {
    fuzz::check(timefmt::utc_sqlite_now(*instant) == text, "a SQLite datetime writes back as read");
    timefmt::format_utc(*instant, "%Y-%m-%d %H:%M:%S");
  }
  if (const auto instant = timefmt::parse_rfc3339(text)) {
    const std::string written = timefmt::rfc3339_utc(*instant);
    fuzz::check(timefmt::parse_rfc3339(written) == instant, "an RFC 3339 stamp reads back");
    timefmt::utc_civil(*instant);
  }
  return 0;
}
