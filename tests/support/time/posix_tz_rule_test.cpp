#include "support/time/posix_tz_rule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace quenlow::timefmt {
namespace {

constexpr std::int64_t kHour = 3600;

// Rules as zone files end with them, and the forms POSIX and RFC 8536 allow besides.
const std::vector<std::string> kRules = {
    "CET-1CEST,M3.5.0,M10.5.0/3",                    // Europe/Berlin
    "EST5EDT,M3.2.0,M11.1.0",                        // America/New_York
    "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",          // Australia/Lord_Howe: half an hour
    "<-02>2<-01>,M3.5.0/-1,M10.5.0/0",               // America/Nuuk: a negative rule time
    "IST-2IDT,M3.4.4/26,M10.5.0",                    // Asia/Jerusalem: past midnight
    "CST5CDT,M3.2.0/0,M11.1.0/1",                    // America/Havana
    "IST-1GMT0,M10.5.0,M3.5.0/1",                    // Europe/Dublin: negative saving
    "<+00>0<+02>-2,M3.5.0/1,M10.5.0/3",              // Antarctica/Troll: two hours
    "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45",  // Pacific/Chatham
    "<-04>4<-03>,M9.1.6/24,M4.1.6/24",               // America/Santiago
    "AEST-10AEDT,M10.1.0,M4.1.0/3",                  // Australia/Sydney
    "EST5EDT,J60/2,300/2",                           // Julian and zero-based days
    "EST5EDT",                                       // the US dates by default
    "<+0545>-5:45",                                  // no daylight saving
    "UTC0",
};

// The offset glibc's localtime gives at `instant` under TZ=`rule`: an independent reading.
std::int64_t glibc_offset(const std::string& rule, std::int64_t instant) {
  ::setenv("TZ", rule.c_str(), 1);
  ::tzset();
  const std::time_t time = instant;
  std::tm local{};
  ::localtime_r(&time, &local);
  return local.tm_gmtoff;
}

class PosixTzRuleAgainstGlibc : public ::testing::TestWithParam<std::string> {
 protected:
  void TearDown() override {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> saved_ =
      std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
};

TEST_P(PosixTzRuleAgainstGlibc, GivesTheSameOffsets) {
  const std::optional<PosixTzRule> rule = PosixTzRule::parse(GetParam());
  ASSERT_TRUE(rule);
  std::vector<std::int64_t> instants;
  // 2030 to 2050 every six hours, and each side of every change the rule reports.
  for (std::int64_t t = 1893456000; t < 2524608000; t += 6 * kHour) instants.push_back(t);
  for (std::int64_t t = 1893456000; t < 2524608000;) {
    const PosixTzRule::Period period = rule->period_at(t);
    ASSERT_GT(period.end, t);
    ASSERT_LE(period.begin, t);
    if (period.end == PosixTzRule::kNoLimit) break;
    instants.push_back(period.end - 1);
    instants.push_back(period.end);
    t = period.end;
  }
  for (const std::int64_t t : instants) {
    ASSERT_EQ(rule->period_at(t).offset, glibc_offset(GetParam(), t)) << "at " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, PosixTzRuleAgainstGlibc, ::testing::ValuesIn(kRules));

TEST(PosixTzRule, PeriodsOfBerlinIn2038) {
  const std::optional<PosixTzRule> rule = PosixTzRule::parse("CET-1CEST,M3.5.0,M10.5.0/3");
  ASSERT_TRUE(rule);
  // 2038-07-01T07:30:00Z lies in summer time, from 2038-03-28T01:00Z to 2038-10-31T01:00Z.
  const PosixTzRule::Period summer = rule->period_at(2161582200);
  EXPECT_EQ(summer.offset, 2 * kHour);
  EXPECT_EQ(summer.begin, 2153350800);
  EXPECT_EQ(summer.end, 2172099600);
  const PosixTzRule::Period winter = rule->period_at(summer.end);
  EXPECT_EQ(winter.offset, kHour);
  EXPECT_EQ(winter.begin, summer.end);
}

// RFC 8536: saving from January 1 00:00 to December 31 24:00 plus the saving holds all year
// (glibc, which reads each UTC year alone, keeps standard time in a year's first hours).
TEST(PosixTzRule, AYearRoundRuleHasOnePeriodAcrossTheYearsTurn) {
  const std::optional<PosixTzRule> rule = PosixTzRule::parse("WART4WARST,J1/0,J365/25");
  ASSERT_TRUE(rule);
  constexpr std::int64_t kNewYear2038 = 2145916800;  // 2038-01-01T00:00Z
  constexpr std::int64_t kYear = 365 * 86400;
  const PosixTzRule::Period period = rule->period_at(kNewYear2038);
  EXPECT_EQ(period.offset, -3 * kHour);
  EXPECT_LT(period.begin, kNewYear2038 - kYear);
  EXPECT_GT(period.end, kNewYear2038 + kYear);
}

TEST(PosixTzRule, RefusesWhatIsNoRule) {
  for (const char* text :
       {"", "CET", "C-1", "CET-1CEST,M3.5.0", "CET-1CEST,M13.5.0,M10.5.0",
        "CET-1CEST,M3.6.0,M10.5.0", "CET-1CEST,M3.5.7,M10.5.0", "CET-1CEST,J0,J365",
        "CET-1CEST,366,J365", "CET-1CEST,M3.5.0/168,M10.5.0", "CET-25", "<+1>-1", "<+01-1",
        "CET-1CEST,M3.5.0,M10.5.0x", "CET-1:60"}) {
    EXPECT_FALSE(PosixTzRule::parse(text)) << text;
  }
}

TEST(PosixTzRule, FooterOfAZoneFile) {
  std::ifstream in("/usr/share/zoneinfo/Europe/Berlin", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(tzif_footer(bytes), "CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(tzif_footer(std::string("TZif2") + "data\n\n"), std::nullopt);          // empty footer
  EXPECT_EQ(tzif_footer(std::string("TZif\0", 5) + "data\nEST5\n"), std::nullopt);  // version 1
  EXPECT_EQ(tzif_footer("TZaf2data\nEST5\n"), std::nullopt);
  EXPECT_EQ(tzif_footer("TZif3\x0a\x01\nEST5\n"), "EST5");
  EXPECT_EQ(tzif_footer("TZif2 no line end"), std::nullopt);
}

}  // namespace
}  // namespace quenlow::timefmt
