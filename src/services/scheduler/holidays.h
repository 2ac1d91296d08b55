// The built-in public holidays (days off of 2026 to 2028) that "skipHolidays" passes over.
#pragma once

#include <chrono>

namespace quenlow::services::scheduler {

// True when `date` is in the list; dates of other years never are. Pure.
bool is_holiday(std::chrono::year_month_day date);

}  // namespace quenlow::services::scheduler
