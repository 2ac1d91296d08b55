/*
 * Checks is_holiday against a few picked dates and then against the number of listed days per
 * year, 31, 30 and 29 for 2026 to 2028.
 */
#include "services/scheduler/holidays.h"

#include <gtest/gtest.h>

namespace quenlow::services::scheduler {
namespace {

using namespace std::chrono;

TEST(Holidays, ListedDatesOnly) {
  EXPECT_TRUE(is_holiday(2028y / October / 8));
  EXPECT_TRUE(is_holiday(2026y / January / 1));
  EXPECT_TRUE(is_holiday(2027y / February / 11));
  EXPECT_FALSE(is_holiday(2027y / October / 8));
  EXPECT_FALSE(is_holiday(2026y / February / 23));
  EXPECT_FALSE(is_holiday(2025y / January / 1));
  // A date that doesn't exist has to give false too.
  EXPECT_FALSE(is_holiday(2026y / February / 30));
}

TEST(Holidays, NinetyDatesInThreeYearsAndNoneIn2029) {
  int per_year[3] = {0, 0, 0};
  for (sys_days day = sys_days{2026y / 1 / 1}; day < sys_days{2030y / 1 / 1}; day += days{1}) {
    const year_month_day date{day};
    if (!is_holiday(date)) continue;
    const int year = static_cast<int>(date.year());
    // Stops before a 2029 date could index past the three counters.
    ASSERT_LE(year, 2028);
    ++per_year[year - 2026];
  }
  EXPECT_EQ(per_year[0], 31);
  EXPECT_EQ(per_year[1], 30);
  EXPECT_EQ(per_year[2], 29);
}

}  // namespace
}  // namespace quenlow::services::scheduler
