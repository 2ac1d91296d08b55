/*
 * Checks the conversions between clock instants and UTC text in SQLite's datetime form, along with
 * strftime patterns and the epoch millisecond count. Functions that take an instant are tested
 * with fixed ones from utc(). Called without an argument they read the clock, so those results are
 * bracketed between two clock readings instead.
 */
#include "support/time/utc_format.h"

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

// Fractions are dropped towards the earlier second, also before 1970: 1ms before the epoch is
// 23:59:59 of the last day of 1969, not 00:00:00.
TEST(UtcFormatTest, WritesSqliteDatetimeText) {
  EXPECT_EQ(utc_sqlite_now(utc(2026, 12, 14, 8, 5, 9)), "2026-12-14 08:05:09");
  EXPECT_EQ(utc_sqlite_now(utc(2026, 12, 14, 8, 5, 9, 999ms)), "2026-12-14 08:05:09");
  EXPECT_EQ(utc_sqlite_now(Clock::time_point{} - 1ms), "1969-12-31 23:59:59");
}

// The parser takes one exact shape, without a T, a fraction or surrounding blanks. Second 60 is
// refused here, although parse_rfc3339 accepts it.
TEST(UtcFormatTest, ParsesOnlyTheSqliteForm) {
  const std::vector<std::pair<std::string, std::optional<Clock::time_point>>> cases = {
      {"2026-12-14 08:05:09", utc(2026, 12, 14, 8, 5, 9)},
      {"2024-02-29 00:00:00", utc(2024, 2, 29)},
      {"1970-01-01 00:00:00", Clock::time_point{}},
      {"2023-02-29 00:00:00", std::nullopt},
      {"2026-12-14T08:05:09", std::nullopt},
      {"2026-12-14 08:05:09.000", std::nullopt},
      {"2026-12-14 08:05", std::nullopt},
      {"2026-13-01 00:00:00", std::nullopt},
      {"2026-12-14 08:05:60", std::nullopt},
      {" 2026-12-14 08:05:09", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_sqlite_utc(text), expected) << text;
}

// A time point counts nanoseconds in 64 bits: about 1677 to 2262. A real date outside those days
// names no instant the program can hold, and must not wrap around into another one.
TEST(UtcFormatTest, RefusesDatesBeyondTheClockRangeAndReadsTheLastDays) {
  // The 64-bit range ends within 2262-04-11 and begins within 1677-09-21. Those two partly covered
  // days are refused as a whole, so the outermost accepted days are the full ones next to them.
  const std::vector<std::pair<std::string, std::optional<Clock::time_point>>> cases = {
      {"2826-03-14 09:05:07", std::nullopt},
      {"9999-12-31 23:59:59", std::nullopt},
      {"0000-01-01 00:00:00", std::nullopt},
      {"2262-04-11 00:00:00", std::nullopt},
      {"1677-09-21 23:59:59", std::nullopt},
      {"2262-04-10 23:59:59", utc(2262, 4, 10, 23, 59, 59)},
      {"1677-09-22 00:00:00", utc(1677, 9, 22)},
  };
  for (const auto& [text, expected] : cases) {
    const auto parsed = parse_sqlite_utc(text);
    EXPECT_EQ(parsed, expected) << text;
    // Writing the instant back must give the same text; one that had wrapped around would show
    // another date.
    if (parsed) {
      EXPECT_EQ(utc_sqlite_now(*parsed), text);
    }
  }
}

TEST(UtcFormatTest, NowTextReadsBackAsTheCurrentSecond) {
  // The text has no fraction, so the lower bound is cut to whole seconds too. Otherwise a start at
  // 10:00:00.7 would be later than the parsed 10:00:00.
  const auto before = std::chrono::floor<std::chrono::seconds>(Clock::now());
  const auto parsed = parse_sqlite_utc(utc_sqlite_now());
  const auto after = Clock::now();
  ASSERT_TRUE(parsed.has_value());
  EXPECT_GE(*parsed, before);
  EXPECT_LE(*parsed, after);
}

TEST(UtcFormatTest, FormatsStrftimePatternsInUtc) {
  EXPECT_EQ(format_utc(utc(2026, 3, 7, 9, 5, 30), "%Y-%m-%d %H:%M"), "2026-03-07 09:05");
  EXPECT_EQ(format_utc(utc(2026, 3, 7, 9, 5, 30), "%Y-%m-%d %H:%M:%S"), "2026-03-07 09:05:30");
  EXPECT_EQ(format_utc(utc(2026, 3, 7), ""), "");
}

// Partial milliseconds round down, not towards zero: 1ns before the epoch is -1, and 1500ms plus
// 999us is 1500.
TEST(UtcFormatTest, CountsEpochMilliseconds) {
  EXPECT_EQ(epoch_millis(Clock::time_point{}), 0);
  EXPECT_EQ(epoch_millis(Clock::time_point{} + 1500ms + 999us), 1500);
  EXPECT_EQ(epoch_millis(Clock::time_point{} - 1ns), -1);
  EXPECT_EQ(epoch_millis(utc(2026, 3, 2, 1, 0, 0)), 1772413200000);

  const auto before = epoch_millis(Clock::now());
  const auto now = epoch_millis();
  EXPECT_GE(now, before);
  EXPECT_LE(now, epoch_millis(Clock::now()));
}

}  // namespace
}  // namespace quenlow::timefmt
