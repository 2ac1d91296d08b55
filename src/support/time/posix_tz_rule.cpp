/*
 * Reads a POSIX TZ rule such as "EST5EDT,M3.2.0,M11.1.0" and works out which UTC offset holds at
 * an instant, and from when to when. parse drives RuleReader over the text and keeps the offsets
 * and the two change dates, but not the zone names. period_at turns those dates into instants for
 * the years around the one asked about, sorts them and picks the stretch that contains it.
 * tzif_footer takes the text of such a rule from the end of a TZif file.
 */
#include "support/time/posix_tz_rule.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

namespace quenlow::timefmt {
namespace {

namespace chr = std::chrono;

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kHour = 3600;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_alpha(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Reads the rule from left to right; every step answers false on a mismatch.
class RuleReader {
 public:
  explicit RuleReader(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }
  bool take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool next_is(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  // A zone abbreviation: three or more letters, or "<...>" of letters, digits, "+" and "-".
  bool name() {
    if (take('<')) {
      const std::size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] != '>') {
        const char c = text_[pos_];
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-') return false;
        ++pos_;
      }
      const std::size_t length = pos_ - from;
      // The loop also ends when the text runs out, so the closing ">" has to be checked.
      return take('>') && length >= 3;
    }
    const std::size_t from = pos_;
    while (pos_ < text_.size() && is_alpha(text_[pos_])) ++pos_;
    return pos_ - from >= 3;
  }

  // A number of at most `max_digits` digits, no more than `max`.
  bool number(int max_digits, int max, int& value) {
    const std::size_t from = pos_;
    value = 0;
    // The digit limit keeps `value` small enough not to overflow. A digit too many stays unread
    // and makes a later step fail.
    while (pos_ < text_.size() && is_digit(text_[pos_]) && pos_ - from < std::size_t(max_digits)) {
      value = value * 10 + (text_[pos_] - '0');
      ++pos_;
    }
    return pos_ > from && value <= max;
  }

  // [+-]hh[:mm[:ss]] with hours up to `max_hours`, in seconds.
  bool signed_time(int max_hours, std::int64_t& seconds) {
    const bool negative = take('-');
    if (!negative) take('+');
    int hours = 0;
    int minutes = 0;
    int secs = 0;
    // Three digits, because the time of a change date may go up to 167 hours; zone offsets pass 24
    // as their limit.
    if (!number(3, max_hours, hours)) return false;
    if (take(':')) {
      if (!number(2, 59, minutes)) return false;
      if (take(':') && !number(2, 59, secs)) return false;
    }
    // The sign covers the whole time, so "-1:30" is -5400, not -3600 + 1800.
    seconds = hours * kHour + minutes * 60 + secs;
    if (negative) seconds = -seconds;
    return true;
  }

  // Reads "Jn", "n" or "Mm.w.d", each with an optional "/time". Without a time, date.time keeps
  // what the caller put there, which is 02:00 in parse.
  bool date(PosixRuleDate& date) {
    if (take('J')) {
      date.kind = PosixRuleDate::Kind::kJulianNoLeap;
      if (!number(3, 365, date.day) || date.day < 1) return false;
    } else if (take('M')) {
      date.kind = PosixRuleDate::Kind::kMonthWeekDay;
      if (!number(2, 12, date.month) || date.month < 1 || !take('.') || !number(1, 5, date.week) ||
          date.week < 1 || !take('.') || !number(1, 6, date.weekday)) {
        return false;
      }
    } else {
      date.kind = PosixRuleDate::Kind::kZeroBased;
      if (!number(3, 365, date.day)) return false;
    }
    return !take('/') || signed_time(167, date.time);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

chr::sys_days start_of_year(int year) {
  return chr::sys_days{chr::year{year} / chr::January / 1};
}

// The day the rule date falls on in `year`.
chr::sys_days day_of(const PosixRuleDate& date, int year) {
  switch (date.kind) {
    case PosixRuleDate::Kind::kJulianNoLeap: {
      int day = date.day;
      // This form never counts February 29, so day 60 is March 1 in every year. In a leap year
      // that is the 61st day, hence the step.
      if (chr::year{year}.is_leap() && day >= 60) ++day;
      return start_of_year(year) + chr::days{day - 1};
    }
    case PosixRuleDate::Kind::kZeroBased:
      // Here February 29 does count: day 59 is February 29 in a leap year and March 1 in others.
      return start_of_year(year) + chr::days{date.day};
    case PosixRuleDate::Kind::kMonthWeekDay:
      break;
  }
  const chr::year_month month = chr::year{year} / chr::month{unsigned(date.month)};
  const chr::sys_days first{month / 1};
  const unsigned weekday = chr::weekday{first}.c_encoding();
  // Adding 7 keeps the remainder from going negative. For M3.2.0 in 2024, March 1 is a Friday (5),
  // so the first Sunday is 1 + 2 = 3 and the second is March 10.
  const int first_match = 1 + (date.weekday - int(weekday) + 7) % 7;
  int day = first_match + (date.week - 1) * 7;
  // Week 5 means the last such weekday, which may be the fourth. For M10.5.0 in 2024 the sum gives
  // 34, and one step back gives October 27.
  const int last = int(unsigned(chr::year_month_day_last{month / chr::last}.day()));
  while (day > last) day -= 7;
  return first + chr::days{day - 1};
}

// The instant the wall clock at `offset` shows the rule date's time in `year`.
std::int64_t instant_of(const PosixRuleDate& date, int year, std::int64_t offset) {
  // Offsets count east of UTC, so they are subtracted: 02:00 at -18000 is 07:00 UTC. The time may
  // be negative or exceed a day, which moves the instant to another date.
  return day_of(date, year).time_since_epoch().count() * kDay + date.time - offset;
}

int civil_year(std::int64_t local_seconds) {
  const chr::sys_days day{
      chr::days{local_seconds >= 0 ? local_seconds / kDay : (local_seconds - kDay + 1) / kDay}};
  return int(chr::year_month_day{day}.year());
}

struct Change {
  std::int64_t instant;
  std::int64_t offset;  // in force from the instant on
};

}  // namespace

std::optional<PosixTzRule> PosixTzRule::parse(std::string_view text) {
  RuleReader reader(text);
  PosixTzRule rule;
  std::int64_t west = 0;
  if (!reader.name() || !reader.signed_time(24, west)) return std::nullopt;
  // POSIX counts offsets west of UTC as positive, so "EST5" gives -18000.
  rule.standard_offset_ = -west;
  // Without a daylight name start_ stays empty, which period_at takes as one offset for all time.
  if (reader.at_end()) return rule;
  if (!reader.name()) return std::nullopt;
  // Daylight time is one hour ahead of standard time unless the text gives its own offset.
  rule.daylight_offset_ = rule.standard_offset_ + kHour;
  if (!reader.at_end() && !reader.next_is(',')) {
    if (!reader.signed_time(24, west)) return std::nullopt;
    rule.daylight_offset_ = -west;
  }
  // Used when the text names no dates: the second Sunday in March and the first Sunday in
  // November, both at 02:00.
  PosixRuleDate start{PosixRuleDate::Kind::kMonthWeekDay, 0, 3, 2, 0, 2 * kHour};
  PosixRuleDate end{PosixRuleDate::Kind::kMonthWeekDay, 0, 11, 1, 0, 2 * kHour};
  // Without a comma the condition ends at once and both defaults stand.
  if (reader.take(',') && (!reader.date(start) || !reader.take(',') || !reader.date(end))) {
    return std::nullopt;
  }
  if (!reader.at_end()) return std::nullopt;
  rule.start_ = start;
  rule.end_ = end;
  return rule;
}

PosixTzRule::Period PosixTzRule::period_at(std::int64_t instant) const {
  if (!start_) return Period{-kNoLimit, kNoLimit, standard_offset_};
  // The year may be off by one near New Year, as daylight time is not considered; the two years on
  // either side make up for that.
  const int year = civil_year(instant + standard_offset_);
  std::vector<Change> changes;
  for (int y = year - 2; y <= year + 2; ++y) {
    // Each change is read on the clock in force before it: the end on daylight time, the start on
    // standard time.
    changes.push_back({instant_of(end_, y, daylight_offset_), standard_offset_});
    changes.push_back({instant_of(*start_, y, standard_offset_), daylight_offset_});
  }
  // The sort must be stable, because the order of writing settles ties. With "EST5EDT,0/0,J365/25"
  // each year's end falls on the next year's start, and the start, written later, wins, so
  // daylight time never breaks.
  std::stable_sort(changes.begin(), changes.end(),
                   [](const Change& a, const Change& b) { return a.instant < b.instant; });
  // At one instant the last change written holds; then runs of one offset are one period.
  std::vector<Change> periods;
  for (const Change& change : changes) {
    if (!periods.empty() && periods.back().instant == change.instant) periods.pop_back();
    if (!periods.empty() && periods.back().offset == change.offset) continue;
    periods.push_back(change);
  }
  // The list opens about two years before `instant`, so the first entry is a valid place to begin.
  // A period includes its first instant but not its end.
  std::size_t at = 0;
  while (at + 1 < periods.size() && periods[at + 1].instant <= instant) ++at;
  Period period{periods[at].instant, kNoLimit, periods[at].offset};
  if (at + 1 < periods.size()) period.end = periods[at + 1].instant;
  // When no later change of offset was found, the period ends at the last change worked out, so it
  // claims nothing beyond the years examined.
  if (period.end == kNoLimit) period.end = changes.back().instant;
  return period;
}

std::optional<std::string> tzif_footer(std::string_view file) {
  // "TZif", then the version: NUL for version 1, "2", "3" or "4" for files with a footer.
  if (file.size() < 5 || file.substr(0, 4) != "TZif" || file[4] < '2') return std::nullopt;
  // The footer stands between two line feeds, the second being the last byte of the file.
  if (file.back() != '\n') return std::nullopt;
  file.remove_suffix(1);
  const std::size_t opening = file.rfind('\n');
  // Two line feeds in a row mean an empty footer, which is answered like a file that has none.
  if (opening == std::string_view::npos || opening + 1 == file.size()) return std::nullopt;
  return std::string(file.substr(opening + 1));
}

}  // namespace quenlow::timefmt
