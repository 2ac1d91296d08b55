/*
 * Checks the RFC 3339 writer and parser: first each one alone against a table of rows, then both
 * together in a round trip. Instants in the tables come from utc(), which builds them from
 * calendar fields, so the expected values do not depend on the functions under test. A refused
 * text is expected as an empty optional, never as an exception or a default instant.
 */
#include "support/time/rfc3339.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "time_test_support.h"

namespace quenlow::timefmt {
namespace {

using namespace std::chrono_literals;
using testing::Clock;
using testing::utc;

struct WriteCase {
  Clock::time_point instant;
  std::string expected;
};

// The fraction comes in groups of three digits, as few groups as hold it exactly: 250ms gives
// .250, 120us gives .000120, 100ns gives .000000100, and a whole second gives no fraction. Before
// 1970 the seconds round down and the fraction counts forward, so half a second before the epoch
// is 23:59:59.500.
TEST(Rfc3339Test, WritesUtcWithPlusZeroOffsetAndTheFewestExactFractionDigits) {
  const std::vector<WriteCase> cases = {
      {utc(2026, 3, 2, 1, 0, 0), "2026-03-02T01:00:00+00:00"},
      {utc(2026, 3, 1, 9, 1, 0, 250ms), "2026-03-01T09:01:00.250+00:00"},
      {utc(2026, 3, 1, 9, 1, 0, 500ms), "2026-03-01T09:01:00.500+00:00"},
      {utc(2026, 3, 1, 9, 1, 0, 120us), "2026-03-01T09:01:00.000120+00:00"},
      {utc(2026, 3, 1, 9, 1, 0, 1us), "2026-03-01T09:01:00.000001+00:00"},
      {utc(2026, 3, 1, 9, 1, 0, 123456789ns), "2026-03-01T09:01:00.123456789+00:00"},
      {utc(2026, 3, 1, 9, 1, 0, 100ns), "2026-03-01T09:01:00.000000100+00:00"},
      {utc(1970, 1, 1), "1970-01-01T00:00:00+00:00"},
      {Clock::time_point{} - 500ms, "1969-12-31T23:59:59.500+00:00"},
      {utc(2024, 2, 29, 23, 59, 59), "2024-02-29T23:59:59+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(rfc3339_utc(c.instant), c.expected);
}

struct ParseCase {
  std::string text;
  std::optional<Clock::time_point> expected;
};

// The offset is subtracted to reach UTC: 09:00 at +08:00 is 01:00, and 00:30 at +01:00 falls in
// the previous year. Second 60 reads as the start of the next minute, while 61 is refused. A tenth
// fraction digit is accepted without changing the nanoseconds.
TEST(Rfc3339Test, ParsesAnyOffsetIntoUtc) {
  const std::vector<ParseCase> cases = {
      {"2026-03-01T09:00:00+08:00", utc(2026, 3, 1, 1, 0, 0)},
      {"2026-03-01T09:00:00.250+00:00", utc(2026, 3, 1, 9, 0, 0, 250ms)},
      {"2026-03-01T09:00:00-05:30", utc(2026, 3, 1, 14, 30, 0)},
      {"2026-03-01t09:00:00Z", utc(2026, 3, 1, 9, 0, 0)},
      {"2026-03-01 09:00:00z", utc(2026, 3, 1, 9, 0, 0)},
      {"2026-03-01T09:00:00.1234567891Z", utc(2026, 3, 1, 9, 0, 0, 123456789ns)},
      {"2026-03-01T09:00:00.5Z", utc(2026, 3, 1, 9, 0, 0, 500ms)},
      {"2026-01-01T00:30:00+01:00", utc(2025, 12, 31, 23, 30, 0)},
      {"2016-12-31T23:59:60Z", utc(2017, 1, 1)},
      // Not RFC 3339 date-times.
      {"", std::nullopt},
      {"2026-03-01T09:30", std::nullopt},
      {"2026-03-01 09:30:00", std::nullopt},
      {"2026-03-01T09:00:00+0800", std::nullopt},
      {"2026-03-01T09:00:00+08", std::nullopt},
      {"2026-03-01T09:00:00Z ", std::nullopt},
      {"2026-03-01T09:00:00.Z", std::nullopt},
      {"2026-3-01T09:00:00Z", std::nullopt},
      {"2026-03-01X09:00:00Z", std::nullopt},
      {"2026-02-30T00:00:00Z", std::nullopt},
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"2026-03-01T24:00:00Z", std::nullopt},
      {"2026-03-01T09:60:00Z", std::nullopt},
      {"2026-03-01T09:00:61Z", std::nullopt},
      {"2026-03-01T09:00:00+24:00", std::nullopt},
      {"2026-03-01T09:00:00+08:60", std::nullopt},
      // Outside the days a time point holds, also when only the offset moves it there.
      {"2826-03-14T09:05:07Z", std::nullopt},
      {"2262-04-10T23:30:00-01:00", std::nullopt},
      {"1677-09-22T00:30:00+01:00", std::nullopt},
      {"2262-04-11T00:30:00+01:00", utc(2262, 4, 10, 23, 30, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_rfc3339(c.text), c.expected) << c.text;
}

// The four extras cover the four fraction lengths the writer produces: none, three, six and nine
// digits.
TEST(Rfc3339Test, WrittenStampsReadBack) {
  for (auto extra : {Clock::duration{0}, Clock::duration{250ms}, Clock::duration{7us},
                     Clock::duration{999999999ns}}) {
    const auto instant = utc(2026, 10, 8, 1, 0, 0, extra);
    EXPECT_EQ(parse_rfc3339(rfc3339_utc(instant)), instant);
  }
}

}  // namespace
}  // namespace quenlow::timefmt
