/*
 * Checks how convert_legacy_task turns the cron keyword and prompt of an old task into a schedule,
 * a name and a payload. One table of cases covers the schedule and one the name, each with the
 * other argument fixed; a plain test covers the payload. Schedule and payload are compared as JSON
 * text, so key order and spacing count too.
 */
#include "db/init/legacy_task.h"

#include <gtest/gtest.h>

#include <string>

#include "case_name.h"

namespace quenlow::db::init {
namespace {

struct ScheduleCase {
  const char* cron;
  const char* schedule;
};

void PrintTo(const ScheduleCase& c, std::ostream* os) {
  *os << c.cron;
}

class LegacyScheduleTest : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(LegacyScheduleTest, CronKeywordBecomesASchedule) {
  EXPECT_EQ(convert_legacy_task(GetParam().cron, "x").schedule, GetParam().schedule);
}

// Also the result for keywords that are not recognized: "weekly" gets it, and so does "Hourly",
// because case matters.
constexpr const char* kDaily = R"({"expr":"0 9 * * *","kind":"cron"})";
// The fallback of one hour for an every_ keyword whose rest is unusable: no number, no known unit,
// a second sign, a space, trailing letters or an overflow.
constexpr const char* kHour = R"({"everyMs":3600000,"kind":"every"})";

// Minutes count 60000 ms, so every_30m gives 1800000. One sign is accepted, and zero and negative
// results are kept as they are. 153722867280912 minutes are 9223372036854720000 ms, the last whole
// minute below the 64-bit limit of 9223372036854775807.
INSTANTIATE_TEST_SUITE_P(
    Keywords, LegacyScheduleTest,
    ::testing::Values(ScheduleCase{"hourly", R"({"expr":"0 * * * *","kind":"cron"})"},
                      ScheduleCase{"daily", kDaily}, ScheduleCase{"Hourly", kDaily},
                      ScheduleCase{"weekly", kDaily},
                      ScheduleCase{"every_30m", R"({"everyMs":1800000,"kind":"every"})"},
                      ScheduleCase{"every_2h", R"({"everyMs":7200000,"kind":"every"})"},
                      ScheduleCase{"every_+5m", R"({"everyMs":300000,"kind":"every"})"},
                      ScheduleCase{"every_-5m", R"({"everyMs":-300000,"kind":"every"})"},
                      ScheduleCase{"every_-2h", R"({"everyMs":-7200000,"kind":"every"})"},
                      ScheduleCase{"every_0m", R"({"everyMs":0,"kind":"every"})"},
                      ScheduleCase{"every_5s", kHour}, ScheduleCase{"every_", kHour},
                      ScheduleCase{"every_m", kHour}, ScheduleCase{"every_h", kHour},
                      ScheduleCase{"every_xm", kHour}, ScheduleCase{"every_+-5m", kHour},
                      ScheduleCase{"every_ 5m", kHour}, ScheduleCase{"every_5mm", kHour},
                      ScheduleCase{"every_99999999999999999999m", kHour},
                      // Fits in 64 bits as minutes but not as milliseconds.
                      ScheduleCase{"every_9223372036854775807m", kHour},
                      ScheduleCase{"every_9223372036854775807h", kHour},
                      ScheduleCase{"every_153722867280912m",
                                   R"({"everyMs":9223372036854720000,"kind":"every"})"}),
    quenlow::testing_names::NameByField<&ScheduleCase::cron>{});

struct NameCase {
  std::string prompt;
  std::string name;
};

// The quotes make an empty prompt visible in the test output.
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << '"' << c.prompt << '"';
}

class LegacyNameTest : public ::testing::TestWithParam<NameCase> {};

// The limit applies to the prompt's bytes before the ellipsis is added, so a cut name can be
// longer: 24 bytes plus 3 for "…".
TEST_P(LegacyNameTest, PromptBecomesNameCutAt24Bytes) {
  EXPECT_EQ(convert_legacy_task("daily", GetParam().prompt).name, GetParam().name);
}

// "ab" and eight Chinese characters take 26 bytes. Byte 24 is the first of the last character, so
// 23 bytes are kept and "…" follows.
INSTANTIATE_TEST_SUITE_P(
    Prompts, LegacyNameTest,
    ::testing::Values(NameCase{"x", "x"}, NameCase{"", ""},
                      NameCase{"exactly twenty-four byte", "exactly twenty-four byte"},
                      NameCase{"abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx"},
                      NameCase{"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrstuvwx…"},
                      // Eight three-byte characters fill 24 bytes exactly.
                      NameCase{"一二三四五六七八", "一二三四五六七八"},
                      NameCase{"一二三四五六七八九", "一二三四五六七八…"},
                      // The 24th byte falls inside a character: cut before it.
                      NameCase{"ab一二三四五六七八", "ab一二三四五六七…"}),
    quenlow::testing_names::NameByField<&NameCase::prompt>{});

TEST(LegacyPayloadTest, PromptIsTheMessageAsAJsonString) {
  EXPECT_EQ(convert_legacy_task("daily", "x").payload, R"({"kind":"agentTurn","message":"x"})");
  EXPECT_EQ(convert_legacy_task("daily", "say \"hi\"\n\\ 你好").payload,
            R"({"kind":"agentTurn","message":"say \"hi\"\n\\ 你好"})");
}

}  // namespace
}  // namespace quenlow::db::init
