/*
 * Converts between instants and UTC calendar fields, and reads such fields from text. Scanner
 * holds a view and a position that moves forward as its steps succeed; scan_date and
 * scan_time_of_day chain those steps to fill a CivilTime. They check the shape of the text but not
 * the ranges, which is left to from_utc_civil.
 */
#include "support/time/civil.h"

namespace quenlow::timefmt {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::nanoseconds;
using std::chrono::seconds;

CivilTime utc_civil(TimePoint instant) {
  // Rounds down, so instants before 1970 still get a time of day that is not negative: one second
  // before the epoch is 1969-12-31 23:59:59.
  const auto day_start = floor<days>(instant);
  const std::chrono::year_month_day date{day_start};
  const std::chrono::hh_mm_ss time_of_day{floor<nanoseconds>(instant - day_start)};
  CivilTime civil;
  civil.year = static_cast<int>(date.year());
  civil.month = static_cast<unsigned>(date.month());
  civil.day = static_cast<unsigned>(date.day());
  civil.hour = static_cast<unsigned>(time_of_day.hours().count());
  civil.minute = static_cast<unsigned>(time_of_day.minutes().count());
  civil.second = static_cast<unsigned>(time_of_day.seconds().count());
  civil.nanos = static_cast<std::uint32_t>(time_of_day.subseconds().count());
  return civil;
}

std::optional<TimePoint> from_utc_civil(const CivilTime& civil, bool allow_leap_second,
                                        seconds offset) {
  const std::chrono::year_month_day date{
      std::chrono::year{civil.year}, std::chrono::month{civil.month}, std::chrono::day{civil.day}};
  // A second of 60 needs no special case below, as the addition carries it into the next minute.
  const unsigned max_second = allow_leap_second ? 60 : 59;
  if (!date.ok() || civil.hour > 23 || civil.minute > 59 || civil.second > max_second ||
      civil.nanos > 999'999'999) {
    return std::nullopt;
  }
  // Whole seconds cannot overflow for any four-digit year; nanoseconds can, past 2262.
  const std::chrono::sys_seconds whole =
      std::chrono::sys_days{date} + std::chrono::hours{civil.hour} +
      std::chrono::minutes{civil.minute} + seconds{civil.second} - offset;
  // Days whose every instant a TimePoint holds, so utc_civil can take any of them apart again.
  constexpr auto kFirstDay = std::chrono::ceil<days>(TimePoint::min());
  // The day that holds TimePoint::max() is cut short, so it is the first one refused.
  constexpr auto kEndDay = std::chrono::floor<days>(TimePoint::max());
  // The nanoseconds can be left out here, as less than a second added to whole seconds never
  // reaches another day.
  const auto day = floor<days>(whole);
  if (day < kFirstDay || day >= kEndDay) return std::nullopt;
  // Casting to the clock's finer tick could overflow, so it has to come after the range check.
  return std::chrono::time_point_cast<TimePoint::duration>(whole) + nanoseconds{civil.nanos};
}

bool Scanner::digits(std::size_t count, unsigned& value) {
  // pos_ never passes the end, so the subtraction cannot wrap.
  if (text_.size() - pos_ < count) return false;
  unsigned result = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text_[pos_ + i];
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<unsigned>(c - '0');
  }
  // The position and `value` change only once every digit has matched.
  pos_ += count;
  value = result;
  return true;
}

bool Scanner::one_of(std::string_view choices, char& found) {
  if (at_end() || choices.find(text_[pos_]) == std::string_view::npos) return false;
  found = text_[pos_++];
  return true;
}

bool Scanner::literal(char expected) {
  if (!next_is(expected)) return false;
  ++pos_;
  return true;
}

bool Scanner::fraction(std::uint32_t& nanos) {
  std::size_t count = 0;
  std::uint32_t result = 0;
  while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
    // Nine digits fit in 32 bits; later ones are passed over without rounding.
    if (count < 9) result = result * 10 + static_cast<std::uint32_t>(text_[pos_] - '0');
    ++count;
    ++pos_;
  }
  if (count == 0) return false;
  // Scales a short fraction to nanoseconds: "5" becomes 500000000 and "042" becomes 42000000.
  for (std::size_t i = count; i < 9; ++i) result *= 10;
  nanos = result;
  return true;
}

// A mismatch part way leaves the scanner after the parts already read, and may leave the month or
// day set.
bool scan_date(Scanner& scanner, CivilTime& civil) {
  unsigned year = 0;
  if (!scanner.digits(4, year) || !scanner.literal('-') || !scanner.digits(2, civil.month) ||
      !scanner.literal('-') || !scanner.digits(2, civil.day)) {
    return false;
  }
  civil.year = static_cast<int>(year);
  return true;
}

bool scan_time_of_day(Scanner& scanner, CivilTime& civil) {
  return scanner.digits(2, civil.hour) && scanner.literal(':') && scanner.digits(2, civil.minute) &&
         scanner.literal(':') && scanner.digits(2, civil.second);
}

}  // namespace quenlow::timefmt
