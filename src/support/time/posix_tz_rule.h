// A POSIX TZ rule such as "CET-1CEST,M3.5.0,M10.5.0/3": a standard offset and, optionally, a
// daylight-saving offset with the yearly dates it starts and ends. A zone file (TZif, version 2
// and later) ends with one; it holds for every instant after the file's last listed transition.
// Pure; any thread.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace quenlow::timefmt {

// One end of the daylight-saving period in a year, as the rule writes it.
struct PosixRuleDate {
  enum class Kind {
    kJulianNoLeap,  // "Jn": day 1..365 of the year, February 29 never counted
    kZeroBased,     // "n": day 0..365, February 29 counted
    kMonthWeekDay,  // "Mm.w.d": weekday d (0 Sunday) of week w (5: the last) of month m
  };
  Kind kind = Kind::kMonthWeekDay;
  int day = 0;
  int month = 1;
  int week = 1;
  int weekday = 0;
  std::int64_t time = 7200;  // seconds after the day's local midnight, -167 h to 167 h
};

class PosixTzRule {
 public:
  static constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

  // A stretch of instants [begin, end) with one offset; begin -kNoLimit or end kNoLimit where
  // the rule has no change on that side.
  struct Period {
    std::int64_t begin = -kNoLimit;
    std::int64_t end = kNoLimit;
    std::int64_t offset = 0;  // seconds east of UTC
  };

  // Reads a rule in POSIX form with the extensions of RFC 8536 (quoted names such as "<+0545>",
  // rule times from -167 to 167 hours); none when it is not one. A rule that names a
  // daylight-saving time but no dates takes the US dates "M3.2.0,M11.1.0".
  static std::optional<PosixTzRule> parse(std::string_view text);

  // The period of the rule that holds `instant` (seconds since 1970-01-01T00:00:00 UTC). Its
  // bounds are exact changes of offset or, for a rule whose offset never changes over a
  // year's turn (daylight saving all year), the nearest change the rule writes.
  Period period_at(std::int64_t instant) const;

 private:
  std::int64_t standard_offset_ = 0;  // seconds east of UTC
  std::int64_t daylight_offset_ = 0;
  std::optional<PosixRuleDate> start_;  // none: no daylight saving
  PosixRuleDate end_;
};

// The rule text at the end of a zone file's bytes (TZif version 2 or later: a line feed, the rule,
// a line feed); none for a version 1 file, an empty footer or bytes that are not a zone file.
std::optional<std::string> tzif_footer(std::string_view file);

}  // namespace quenlow::timefmt
