/*
 * Looks a date up in a built-in sorted table by packing it into one decimal number. Extending the
 * table means changing its size and the year bounds in the lookup too.
 */
#include "services/scheduler/holidays.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace quenlow::services::scheduler {
namespace {

// YYYYMMDD, ascending.
constexpr std::array<std::uint32_t, 90> kHolidays = {
    // 2026
    20260101, 20260102, 20260103, 20260216, 20260217, 20260218, 20260219, 20260220, 20260221,
    20260222, 20260404, 20260405, 20260406, 20260501, 20260502, 20260503, 20260504, 20260505,
    20260619, 20260620, 20260621, 20260925, 20260926, 20260927, 20261001, 20261002, 20261003,
    20261004, 20261005, 20261006, 20261007,
    // 2027
    20270101, 20270102, 20270103, 20270205, 20270206, 20270207, 20270208, 20270209, 20270210,
    20270211, 20270405, 20270406, 20270501, 20270502, 20270503, 20270504, 20270505, 20270609,
    20270610, 20270611, 20270915, 20270916, 20270917, 20271001, 20271002, 20271003, 20271004,
    20271005, 20271006, 20271007,
    // 2028
    20280101, 20280102, 20280103, 20280125, 20280126, 20280127, 20280128, 20280129, 20280130,
    20280131, 20280404, 20280405, 20280406, 20280501, 20280502, 20280503, 20280504, 20280505,
    20280528, 20280529, 20280530, 20281001, 20281002, 20281003, 20281004, 20281005, 20281006,
    20281007, 20281008};

// The binary search depends on this order. It also catches an array size larger than the list,
// since the unfilled tail would be zeros.
static_assert(std::is_sorted(kHolidays.begin(), kHolidays.end()));

}  // namespace

bool is_holiday(std::chrono::year_month_day date) {
  // An invalid date could pack into a listed key: month 4, day 101 of 2026 gives 20260501.
  if (!date.ok()) return false;
  const int year = static_cast<int>(date.year());
  // Keeps negative years away from the unsigned conversion below.
  if (year < 2026 || year > 2028) return false;
  const auto key = static_cast<std::uint32_t>(year) * 10000 +
                   static_cast<unsigned>(date.month()) * 100 + static_cast<unsigned>(date.day());
  return std::binary_search(kHolidays.begin(), kHolidays.end(), key);
}

}  // namespace quenlow::services::scheduler
