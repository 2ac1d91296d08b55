/*
 * Checks the step from a schedule and an instant to the next run. One table drives
 * compute_next_run with JSON schedules of the kinds cron, every and at, under a fixed clock and
 * machine zone, and compares the resulting stamp or its absence. A second table calls
 * next_cron_run repeatedly, feeding each result back in, to follow a cron expression through the
 * clock changes of New York. The remaining tests cover what the tables hold fixed: the zone taken
 * from TZ, the real system clock and the table of fixed zone offsets.
 */
#include "services/scheduler/next_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/scoped_env.h"
#include "support/json/json.h"
#include "support/time/rfc3339.h"

namespace quenlow::services::scheduler {
namespace {

using std::chrono::system_clock;

// A failed parse is reported with its text, but the test goes on with the epoch, since a function
// that returns a value can't use the fatal ASSERT macros.
system_clock::time_point instant(const std::string& text) {
  const auto parsed = timefmt::parse_rfc3339(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(system_clock::time_point{});
}

// Looks up a zone with its daylight-saving rules and falls back to UTC after reporting an unknown
// name.
ZoneRules zone(const std::string& name) {
  const auto rules = ZoneRules::named(name);
  EXPECT_TRUE(rules) << name;
  return rules.value_or(ZoneRules::fixed(0));
}

// One question to compute_next_run and its answer.
struct NextRunRow {
  std::string name;
  // Kept as text so that rows can hold badly shaped input. everyMs must be an integer: 60000.5 and
  // "60000" give no run, nor does 9223372036854775808, one more than int64 holds. The largest
  // int64 value gives none either, as the resulting time is out of range. Unknown members are
  // ignored, but a null skipHolidays voids the schedule. An array with the values in order is read
  // like the object.
  std::string schedule;  // JSON text
  // A cron run has to lie strictly after this instant: at 08:59:59.900 the run at nine is still
  // today's, at exactly 09:00 it is tomorrow's. An at time equal to now gives no run.
  std::string now;       // RFC 3339
  // The machine's zone, used when the schedule names no table zone exactly; "asia/shanghai" and a
  // name with a trailing blank both fall back to it. It follows daylight saving and a table zone
  // doesn't: nine o'clock in New York on 2 July is 13:00Z through this field but 14:00Z through
  // the schedule's tz.
  std::string local_zone;
  // The starting point for the every kind, which falls back to now if this is absent, empty or
  // unreadable. The result may lie in the past: 09:00 at +08:00 on 1 March is 01:00Z, an hour more
  // gives 02:00Z, and that stands although now is 5 March.
  std::optional<std::string> last_run;
  // Empty means that no run follows. Stamps are compared as text, so the +00:00 suffix and the
  // three digits of a fraction count.
  std::optional<std::string> expected;
};

class NextRun : public testing::TestWithParam<NextRunRow> {};

TEST_P(NextRun, GivesTheStamp) {
  const auto& row = GetParam();
  const FixedTime machine(instant(row.now), zone(row.local_zone));
  // Whole optionals are compared, so a row without a stamp fails if any run is returned.
  EXPECT_EQ(compute_next_run(json::parse(row.schedule), row.last_run, machine), row.expected);
}

// With both day fields restricted a date has to satisfy both, so "0 9 1 * 1" waits until 1 June
// 2026, the next first of a month that is a Monday. Holidays are judged by the date in the
// schedule's zone: 01:00 on 8 October in Shanghai is 17:00Z on the 7th. A run for each second of 1
// October expects none, although no 2029 date is listed. An every period under a minute counts as
// a minute, so 5000 moves 09:00:00.5 to 09:01:00.5. An at time that the clocks skip or repeat
// gives none.
const NextRunRow kRows[] = {
    // cron under UTC
    {"SixFieldsBeforeNine",
     R"({"kind":"cron","expr":"0 0 9 * * *"})",
     "2026-03-02T08:59:59.900Z",
     "UTC",
     {},
     "2026-03-02T09:00:00+00:00"},
    {"SixFieldsExactlyAtNine",
     R"({"kind":"cron","expr":"0 0 9 * * *"})",
     "2026-03-02T09:00:00.000Z",
     "UTC",
     {},
     "2026-03-03T09:00:00+00:00"},
    {"FridayToMonday",
     R"({"kind":"cron","expr":"0 9 * * 1-5"})",
     "2026-03-06T10:00:00Z",
     "UTC",
     {},
     "2026-03-09T09:00:00+00:00"},
    {"SundayAsZero",
     R"({"kind":"cron","expr":"0 9 * * 0"})",
     "2026-03-06T10:00:00Z",
     "UTC",
     {},
     "2026-03-08T09:00:00+00:00"},
    {"SundayAsSeven",
     R"({"kind":"cron","expr":"0 9 * * 7"})",
     "2026-03-06T10:00:00Z",
     "UTC",
     {},
     "2026-03-08T09:00:00+00:00"},
    {"SixFieldsTwoToSixIsMondayToFriday",
     R"({"kind":"cron","expr":"0 0 9 * * 2-6"})",
     "2026-03-06T10:00:00Z",
     "UTC",
     {},
     "2026-03-09T09:00:00+00:00"},
    {"SixFieldsOneToFiveIsSundayToThursday",
     R"({"kind":"cron","expr":"0 0 9 * * 1-5"})",
     "2026-03-06T10:00:00Z",
     "UTC",
     {},
     "2026-03-08T09:00:00+00:00"},
    {"SixFieldsDayZeroInvalid",
     R"({"kind":"cron","expr":"0 0 9 * * 0"})",
     "2026-03-06T10:00:00Z",
     "UTC",
     {},
     {}},
    {"DayOneAndMondayBothHold",
     R"({"kind":"cron","expr":"0 9 1 * 1"})",
     "2026-03-02T00:00:00Z",
     "UTC",
     {},
     "2026-06-01T09:00:00+00:00"},
    {"Daily",
     R"({"kind":"cron","expr":"@daily"})",
     "2026-03-02T00:00:00Z",
     "UTC",
     {},
     "2026-03-03T00:00:00+00:00"},
    {"Yearly",
     R"({"kind":"cron","expr":"@yearly"})",
     "2026-03-02T00:00:00Z",
     "UTC",
     {},
     "2027-01-01T00:00:00+00:00"},
    {"Weekly",
     R"({"kind":"cron","expr":"@weekly"})",
     "2026-03-02T00:00:00Z",
     "UTC",
     {},
     "2026-03-08T00:00:00+00:00"},
    {"Hourly",
     R"({"kind":"cron","expr":"@hourly"})",
     "2026-03-02T00:00:00Z",
     "UTC",
     {},
     "2026-03-02T01:00:00+00:00"},
    {"Annually", R"({"kind":"cron","expr":"@annually"})", "2026-03-02T00:00:00Z", "UTC", {}, {}},
    {"FourFields", R"({"kind":"cron","expr":"0 9 * *"})", "2026-03-02T00:00:00Z", "UTC", {}, {}},
    {"HourTwentyFive",
     R"({"kind":"cron","expr":"0 25 * * *"})",
     "2026-03-02T00:00:00Z",
     "UTC",
     {},
     {}},
    {"StepZero", R"({"kind":"cron","expr":"*/0 9 * * *"})", "2026-03-02T00:00:00Z", "UTC", {}, {}},
    {"BackwardRange",
     R"({"kind":"cron","expr":"0 9 5-1 * *"})",
     "2026-03-02T00:00:00Z",
     "UTC",
     {},
     {}},
    {"YearsEnded",
     R"({"kind":"cron","expr":"0 0 0 1 1 * 2030"})",
     "2030-01-01T00:00:01Z",
     "UTC",
     {},
     {}},
    {"YearField",
     R"({"kind":"cron","expr":"0 0 0 1 1 * 2030"})",
     "2026-03-02T00:00:00Z",
     "UTC",
     {},
     "2030-01-01T00:00:00+00:00"},
    {"NoMatchAfter2100",
     R"({"kind":"cron","expr":"0 0 29 2 *"})",
     "2096-03-01T00:00:00Z",
     "UTC",
     {},
     {}},
    {"LeapDayOnMonday",
     R"({"kind":"cron","expr":"0 0 29 2 1"})",
     "2026-03-02T00:00:00Z",
     "UTC",
     {},
     "2044-02-29T00:00:00+00:00"},
    {"NeverMatches",
     R"({"kind":"cron","expr":"0 0 30 2 *"})",
     "2026-03-02T00:00:00Z",
     "UTC",
     {},
     {}},
    // holidays
    {"SkipHolidaysUtc",
     R"({"kind":"cron","expr":"0 0 1 * * *","tz":"UTC","skipHolidays":true})",
     "2026-09-30T12:00:00Z",
     "UTC",
     {},
     "2026-10-08T01:00:00+00:00"},
    // The fields are read at the zone's offset: 01:00 at +08:00 on 2026-10-08.
    {"SkipHolidaysShanghai",
     R"({"kind":"cron","expr":"0 0 1 * * *","tz":"Asia/Shanghai","skipHolidays":true})",
     "2026-09-30T12:00:00Z",
     "UTC",
     {},
     "2026-10-07T17:00:00+00:00"},
    {"ShanghaiWithoutSkip",
     R"({"kind":"cron","expr":"0 0 1 * * *","tz":"Asia/Shanghai"})",
     "2026-09-30T12:00:00Z",
     "UTC",
     {},
     "2026-09-30T17:00:00+00:00"},
    {"ZoneNameCaseFallsBackToMachine",
     R"({"kind":"cron","expr":"0 0 1 * * *","tz":"asia/shanghai","skipHolidays":true})",
     "2026-09-30T12:00:00Z",
     "UTC",
     {},
     "2026-10-08T01:00:00+00:00"},
    {"ZoneNameBlankFallsBackToMachine",
     R"({"kind":"cron","expr":"0 0 1 * * *","tz":"Asia/Shanghai ","skipHolidays":true})",
     "2026-09-30T12:00:00Z",
     "UTC",
     {},
     "2026-10-08T01:00:00+00:00"},
    {"OnlyMatchIsHoliday",
     R"({"kind":"cron","expr":"0 0 0 1 1 * 2026","tz":"UTC","skipHolidays":true})",
     "2025-06-01T00:00:00Z",
     "UTC",
     {},
     {}},
    {"HolidayWeekOfSeconds",
     R"({"kind":"cron","expr":"* * * 1 10 *","tz":"UTC","skipHolidays":true})",
     "2026-09-30T12:00:00Z",
     "UTC",
     {},
     {}},
    {"HolidaysEndWith2028",
     R"({"kind":"cron","expr":"0 0 0 1 1 *","skipHolidays":true})",
     "2028-06-01T00:00:00Z",
     "UTC",
     {},
     "2029-01-01T00:00:00+00:00"},
    // the machine's zone when no table zone is named
    {"MachineZoneShanghai",
     R"({"kind":"cron","expr":"0 9 * * *"})",
     "2026-03-02T00:00:00Z",
     "Asia/Shanghai",
     {},
     "2026-03-02T01:00:00+00:00"},
    {"NamedTableZoneOverMachine",
     R"({"kind":"cron","expr":"0 9 * * *","tz":"Asia/Tokyo"})",
     "2026-03-02T00:00:00Z",
     "Asia/Shanghai",
     {},
     "2026-03-03T00:00:00+00:00"},
    {"NewYorkWinter",
     R"({"kind":"cron","expr":"0 9 * * *"})",
     "2026-03-02T00:00:00Z",
     "America/New_York",
     {},
     "2026-03-02T14:00:00+00:00"},
    {"NewYorkSummer",
     R"({"kind":"cron","expr":"0 9 * * *"})",
     "2026-07-02T00:00:00Z",
     "America/New_York",
     {},
     "2026-07-02T13:00:00+00:00"},
    {"TableNewYorkHasNoDaylightSaving",
     R"({"kind":"cron","expr":"0 9 * * *","tz":"America/New_York"})",
     "2026-07-02T00:00:00Z",
     "UTC",
     {},
     "2026-07-02T14:00:00+00:00"},
    // every
    {"EveryFiveSeconds",
     R"({"kind":"every","everyMs":5000})",
     "2026-03-01T09:00:00.5Z",
     "UTC",
     {},
     "2026-03-01T09:01:00.500+00:00"},
    {"EveryZero",
     R"({"kind":"every","everyMs":0})",
     "2026-03-01T09:00:00Z",
     "UTC",
     {},
     "2026-03-01T09:01:00+00:00"},
    {"EveryNegative",
     R"({"kind":"every","everyMs":-1})",
     "2026-03-01T09:00:00Z",
     "UTC",
     {},
     "2026-03-01T09:01:00+00:00"},
    {"EveryAboveAMinute",
     R"({"kind":"every","everyMs":60001})",
     "2026-03-01T09:00:00Z",
     "UTC",
     {},
     "2026-03-01T09:01:00.001+00:00"},
    {"EveryFromOffsetLastRun", R"({"kind":"every","everyMs":3600000})", "2026-03-05T00:00:00Z",
     "UTC", "2026-03-01T09:00:00+08:00", "2026-03-01T02:00:00+00:00"},
    {"EveryKeepsFraction", R"({"kind":"every","everyMs":60000})", "2026-03-05T00:00:00Z", "UTC",
     "2026-03-01T09:00:00.250+00:00", "2026-03-01T09:01:00.250+00:00"},
    {"EveryUnreadableLastRun", R"({"kind":"every","everyMs":60000})", "2026-03-05T00:00:00Z", "UTC",
     "yesterday", "2026-03-05T00:01:00+00:00"},
    {"EveryEmptyLastRun", R"({"kind":"every","everyMs":60000})", "2026-03-05T00:00:00Z", "UTC", "",
     "2026-03-05T00:01:00+00:00"},
    {"EveryWithoutPeriod", R"({"kind":"every"})", "2026-03-05T00:00:00Z", "UTC", {}, {}},
    {"EveryFraction",
     R"({"kind":"every","everyMs":60000.5})",
     "2026-03-05T00:00:00Z",
     "UTC",
     {},
     {}},
    {"EveryAsString",
     R"({"kind":"every","everyMs":"60000"})",
     "2026-03-05T00:00:00Z",
     "UTC",
     {},
     {}},
    {"EveryAboveInt64",
     R"({"kind":"every","everyMs":9223372036854775808})",
     "2026-03-05T00:00:00Z",
     "UTC",
     {},
     {}},
    {"EveryOutOfRange",
     R"({"kind":"every","everyMs":9223372036854775807})",
     "2026-03-05T00:00:00Z",
     "UTC",
     {},
     {}},
    // at
    {"AtAhead",
     R"({"kind":"at","at":"2027-05-06T09:30"})",
     "2026-03-05T00:00:00Z",
     "UTC",
     {},
     "2027-05-06T09:30:00+00:00"},
    {"AtShanghai",
     R"({"kind":"at","at":"2027-05-06T09:30"})",
     "2026-03-05T00:00:00Z",
     "Asia/Shanghai",
     {},
     "2027-05-06T01:30:00+00:00"},
    {"AtPast", R"({"kind":"at","at":"2026-03-01T09:30"})", "2026-03-05T00:00:00Z", "UTC", {}, {}},
    {"AtNowIsNotAhead",
     R"({"kind":"at","at":"2026-03-05T00:00"})",
     "2026-03-05T00:00:00Z",
     "UTC",
     {},
     {}},
    {"AtWithSeconds",
     R"({"kind":"at","at":"2027-03-01T09:30:00"})",
     "2026-03-05T00:00:00Z",
     "UTC",
     {},
     {}},
    {"AtBadDate",
     R"({"kind":"at","at":"2027-02-30T09:30"})",
     "2026-03-05T00:00:00Z",
     "UTC",
     {},
     {}},
    {"AtInSpringGap",
     R"({"kind":"at","at":"2027-03-14T02:30"})",
     "2026-03-05T00:00:00Z",
     "America/New_York",
     {},
     {}},
    {"AtInAutumnRepeat",
     R"({"kind":"at","at":"2027-11-07T01:30"})",
     "2026-03-05T00:00:00Z",
     "America/New_York",
     {},
     {}},
    // after the last change the zone files list: the rule at the file's end
    {"AtBerlinSummer2038",
     R"({"kind":"at","at":"2038-07-01T09:30"})",
     "2026-03-05T00:00:00Z",
     "Europe/Berlin",
     {},
     "2038-07-01T07:30:00+00:00"},
    {"AtNewYorkSummer2038",
     R"({"kind":"at","at":"2038-07-01T09:30"})",
     "2026-03-05T00:00:00Z",
     "America/New_York",
     {},
     "2038-07-01T13:30:00+00:00"},
    {"AtLordHoweWinter2038",
     R"({"kind":"at","at":"2038-07-01T09:30"})",
     "2026-03-05T00:00:00Z",
     "Australia/Lord_Howe",
     {},
     "2038-06-30T23:00:00+00:00"},
    {"AtLordHoweInTheHalfHourGap2040",
     R"({"kind":"at","at":"2040-10-07T02:15"})",
     "2026-03-05T00:00:00Z",
     "Australia/Lord_Howe",
     {},
     {}},
    {"AtBerlinInTheSpringGap2040",
     R"({"kind":"at","at":"2040-03-25T02:30"})",
     "2026-03-05T00:00:00Z",
     "Europe/Berlin",
     {},
     {}},
    {"CronBerlinSummer2038",
     R"({"kind":"cron","expr":"30 9 * * *"})",
     "2038-06-30T12:00:00Z",
     "Europe/Berlin",
     {},
     "2038-07-01T07:30:00+00:00"},
    // unreadable schedules
    {"EmptyObject", "{}", "2026-03-05T00:00:00Z", "UTC", {}, {}},
    {"CapitalKind", R"({"kind":"Cron","expr":"* * * * *"})", "2026-03-05T00:00:00Z", "UTC", {}, {}},
    {"NullSchedule", "null", "2026-03-05T00:00:00Z", "UTC", {}, {}},
    {"StringSchedule", R"("cron")", "2026-03-05T00:00:00Z", "UTC", {}, {}},
    {"SkipHolidaysNull",
     R"({"kind":"cron","expr":"* * * * *","skipHolidays":null})",
     "2026-03-05T00:00:00Z",
     "UTC",
     {},
     {}},
    {"ArrayForm",
     R"(["cron","0 9 * * *",null,false])",
     "2026-03-05T00:00:00Z",
     "UTC",
     {},
     "2026-03-05T09:00:00+00:00"},
    {"UnknownMembersIgnored",
     R"({"kind":"cron","expr":"0 9 * * *","x":1})",
     "2026-03-05T00:00:00Z",
     "UTC",
     {},
     "2026-03-05T09:00:00+00:00"},
};

// The row name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, NextRun, testing::ValuesIn(kRows),
                         [](const auto& row_info) { return row_info.param.name; });

// A cron expression followed through several runs in America/New_York.
struct DstRow {
  std::string name;
  std::string expr;
  std::string after;
  // Its length also sets how many runs are asked for, so a run after the last entry goes
  // unchecked.
  std::vector<std::string> expected;  // the next runs, in order
};

class DaylightSaving : public testing::TestWithParam<DstRow> {};

// America/New_York: clocks go forward 2026-03-08 02:00 EST -> 03:00 EDT (07:00Z) and back
// 2026-11-01 02:00 EDT -> 01:00 EST (06:00Z).
TEST_P(DaylightSaving, FollowsTheWallClock) {
  const auto& row = GetParam();
  const auto expr = try_parse_cron(row.expr);
  // The loop dereferences expr, so a refused expression ends the test here.
  ASSERT_TRUE(expr);
  // These are the full rules with both offsets, not the fixed offset that the same name has in the
  // zone table.
  const ZoneRules rules = zone("America/New_York");
  // next_cron_run counts in whole seconds since the epoch, so a fraction is cut off downward.
  std::int64_t after =
      std::chrono::floor<std::chrono::seconds>(instant(row.after)).time_since_epoch().count();
  std::vector<std::string> runs;
  for (std::size_t i = 0; i < row.expected.size(); ++i) {
    const auto next = next_cron_run(*expr, rules, false, after);
    // Leaves runs shorter than expected, and the comparison below then fails and shows what was
    // found.
    if (!next) break;
    // Each run is the lower bound for the next search. That moves forward only because a run equal
    // to the bound isn't returned again.
    after = *next;
    runs.push_back(timefmt::rfc3339_utc(system_clock::time_point{std::chrono::seconds{after}}));
  }
  EXPECT_EQ(runs, row.expected);
}

// On 8 March 02:30 doesn't exist; it is read at the old offset of -5 hours and runs at 07:30Z,
// while the next day's 02:30 is 06:30Z. In "45 2,3" the skipped 02:45 and the real 03:45 both fall
// on 07:45Z and make one run. On 1 November 01:30 comes at 05:30Z and 06:30Z, and a fixed hour
// takes only the first. A star in the hour field runs in both passes, so "0 * * * *" has 05:00Z
// and 06:00Z, whereas "0 0-3 * * *" goes from 05:00Z to 07:00Z.
INSTANTIATE_TEST_SUITE_P(
    Rows, DaylightSaving,
    testing::Values(DstRow{"SkippedTimeRunsAtItsOldOffset",
                           "30 2 * * *",
                           "2026-03-07T12:00:00Z",
                           {"2026-03-08T07:30:00+00:00", "2026-03-09T06:30:00+00:00"}},
                    DstRow{"SkippedHourOnTheHour",
                           "0 2 * * *",
                           "2026-03-07T12:00:00Z",
                           {"2026-03-08T07:00:00+00:00", "2026-03-09T06:00:00+00:00"}},
                    DstRow{"WildcardAcrossTheGap",
                           "*/30 * * * *",
                           "2026-03-08T06:00:00Z",
                           {"2026-03-08T06:30:00+00:00", "2026-03-08T07:00:00+00:00",
                            "2026-03-08T07:30:00+00:00"}},
                    DstRow{"SkippedTimesAndARealOneBetween",
                           "45 2,3 * * *",
                           "2026-03-08T06:00:00Z",
                           {"2026-03-08T07:45:00+00:00", "2026-03-09T06:45:00+00:00"}},
                    DstRow{"RepeatedTimeRunsOnce",
                           "30 1 * * *",
                           "2026-10-31T12:00:00Z",
                           {"2026-11-01T05:30:00+00:00", "2026-11-02T06:30:00+00:00"}},
                    DstRow{"HourlyRunsInBothPasses",
                           "0 * * * *",
                           "2026-11-01T04:30:00Z",
                           {"2026-11-01T05:00:00+00:00", "2026-11-01T06:00:00+00:00",
                            "2026-11-01T07:00:00+00:00"}},
                    DstRow{"FixedHoursRunOnceThroughTheRepeat",
                           "0 0-3 * * *",
                           "2026-11-01T04:30:00Z",
                           {"2026-11-01T05:00:00+00:00", "2026-11-01T07:00:00+00:00",
                            "2026-11-01T08:00:00+00:00"}},
                    DstRow{"AskedDuringTheSecondPass",
                           "0 1 * * *",
                           "2026-11-01T06:10:00Z",
                           {"2026-11-02T06:00:00+00:00"}},
                    DstRow{"EverySecondThroughTheRepeat",
                           "*/20 * * * * *",
                           "2026-11-01T05:59:30Z",
                           {"2026-11-01T05:59:40+00:00", "2026-11-01T06:00:00+00:00",
                            "2026-11-01T06:00:20+00:00"}}),
    [](const auto& row_info) { return row_info.param.name; });

TEST(NextRun, MachineZoneFollowsTz) {
  // Has to be set before ZoneRules::machine is called, as that is where TZ is read.
  const ScopedEnv tz("TZ", "Asia/Shanghai");
  const FixedTime machine(instant("2026-03-05T00:00:00Z"), ZoneRules::machine());
  // 09:30 on a clock eight hours ahead is 01:30Z.
  EXPECT_EQ(compute_next_run(json::parse(R"({"kind":"at","at":"2027-05-06T09:30"})"), {}, machine),
            "2027-05-06T01:30:00+00:00");
}

TEST(NextRun, TzOfUtcAndUnknownZonesIsUtc) {
  // An empty value, the name with or without a leading colon, and a name that isn't found all end
  // at offset 0, so a mistyped TZ means UTC and not an error.
  for (const char* value : {"", "UTC", ":UTC", "No/Such_Zone"}) {
    // Declared inside the loop so that each value lasts for one pass.
    const ScopedEnv tz("TZ", value);
    EXPECT_EQ(ZoneRules::machine().offset_at(0), 0) << value;
  }
  // After the colon a path to a zone file works as well. The test needs the system's zone files at
  // this path.
  const ScopedEnv tz("TZ", ":/usr/share/zoneinfo/Asia/Tokyo");
  // Offsets are seconds east of UTC: 9 * 3600 for Tokyo.
  EXPECT_EQ(ZoneRules::machine().offset_at(0), 32400);
}

TEST(NextRun, SystemClockReadsNow) {
  // Read before the call, while the upper limit below is read after it, so the clock reading
  // inside the call has to lie between the two.
  const auto before = system_clock::now();
  // Without the third argument the real clock is used.
  const auto next = compute_next_run(json::parse(R"({"kind":"every","everyMs":60000})"), {});
  ASSERT_TRUE(next);
  const auto at = instant(*next);
  // The stamp has to keep the clock's fraction in full; one cut to milliseconds could fall just
  // below this limit.
  EXPECT_GE(at, before + std::chrono::minutes{1});
  EXPECT_LE(at, system_clock::now() + std::chrono::minutes{1});
}

// The lookup takes no instant, so a zone has one offset all year: Auckland is 12 hours in any
// season. Kolkata shows that half hours are kept, 5.5 * 3600 = 19800, and zones west of UTC are
// negative.
TEST(TableZones, AreExactNames) {
  EXPECT_EQ(table_zone_offset("Asia/Kolkata"), 19800);
  EXPECT_EQ(table_zone_offset("Pacific/Auckland"), 43200);
  EXPECT_EQ(table_zone_offset("America/Sao_Paulo"), -10800);
  // Case counts, and a miss is an empty value and not 0, which keeps an unknown name apart from a
  // real offset of zero.
  EXPECT_EQ(table_zone_offset("utc"), std::nullopt);
  EXPECT_EQ(table_zone_offset(""), std::nullopt);
}

}  // namespace
}  // namespace quenlow::services::scheduler
