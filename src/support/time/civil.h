// Calendar fields of an instant in UTC, and a small reader of fixed-width digits.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quenlow::timefmt {

using TimePoint = std::chrono::system_clock::time_point;

struct CivilTime {
  int year = 1970;
  unsigned month = 1;   // 1..12
  unsigned day = 1;     // 1..31
  unsigned hour = 0;    // 0..23
  unsigned minute = 0;  // 0..59
  unsigned second = 0;  // 0..59, or 60 for a leap second where a reader allows it
  std::uint32_t nanos = 0;
};

// The UTC calendar fields of `instant`.
CivilTime utc_civil(TimePoint instant);

// The instant of calendar fields read at `offset` east of UTC, or none when a field is out of
// range, the date does not exist, or the instant lies outside the days a TimePoint holds whole
// (1677-09-22 to 2262-04-10). A second of 60 is accepted only when `allow_leap_second`; it reads
// as the next minute's start.
std::optional<TimePoint> from_utc_civil(const CivilTime& civil, bool allow_leap_second,
                                        std::chrono::seconds offset = std::chrono::seconds{0});

// Reads a text from left to right; every step fails without moving on a mismatch.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  // Exactly `count` ASCII digits as a number.
  bool digits(std::size_t count, unsigned& value);
  // One of the characters of `choices`; stores it in `found`.
  bool one_of(std::string_view choices, char& found);
  bool literal(char expected);
  // One or more digits of a fraction of a second; digits past the ninth are read and dropped.
  bool fraction(std::uint32_t& nanos);
  bool at_end() const { return pos_ == text_.size(); }
  bool next_is(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Reads "YYYY-MM-DD" into `civil`.
bool scan_date(Scanner& scanner, CivilTime& civil);
// Reads "HH:MM:SS" into `civil`.
bool scan_time_of_day(Scanner& scanner, CivilTime& civil);

}  // namespace quenlow::timefmt
