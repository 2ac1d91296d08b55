/*
 * Pins down which cron texts try_parse_cron accepts and which bits it sets for them. A table of
 * texts checks acceptance alone; the other tests read the masks of the parsed fields, where minute
 * n is bit n and the weekday mask has Sunday at bit 0. The number of fields decides the reading:
 * five have no seconds, six begin with seconds, seven add a year, and a numeric weekday means a
 * different day in five fields than in six.
 */
#include "services/scheduler/cron_expression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"

namespace quenlow::services::scheduler {
namespace {

struct ValidityRow {
  std::string expr;
  bool valid;
};

class CronValidity : public testing::TestWithParam<ValidityRow> {};

TEST_P(CronValidity, AcceptsExactlyTheDialect) {
  EXPECT_EQ(try_parse_cron(GetParam().expr).has_value(), GetParam().valid) << GetParam().expr;
}

// Weekday 0 is refused in six fields, where days run from 1 to 7, and sat-sun is refused there
// because Saturday is the last day and Sunday the first, so the range runs backward. Years 1969
// and 2101 fail while 2026-2100/2 passes. A question mark is taken only in the two day fields and
// without a step. Names may have any case, yet monda fails although tues and thurs pass.
INSTANTIATE_TEST_SUITE_P(
    Rows, CronValidity,
    testing::Values(ValidityRow{"0 9 * * 1-5", true}, ValidityRow{"  0 9 * * 1-5  ", true},
                    ValidityRow{"0\t9  *\n* 1-5", true}, ValidityRow{"0 0 9 * * *", true},
                    ValidityRow{"0 0 0 1 1 * 2030", true}, ValidityRow{"@yearly", true},
                    ValidityRow{"@monthly", true}, ValidityRow{"@weekly", true},
                    ValidityRow{"@daily", true}, ValidityRow{"@hourly", true},
                    ValidityRow{" @daily ", true}, ValidityRow{"@annually", false},
                    ValidityRow{"@midnight", false}, ValidityRow{"@Daily", false},
                    ValidityRow{"@daily 1", false}, ValidityRow{"0 9 * *", false},
                    ValidityRow{"0 0 0 9 * * * 2030", false}, ValidityRow{"", false},
                    ValidityRow{"0 25 * * *", false}, ValidityRow{"0 0 25 * * *", false},
                    ValidityRow{"60 * * * *", false}, ValidityRow{"*/0 * * * *", false},
                    ValidityRow{"0 0 5-1 * *", false}, ValidityRow{"0 0 0 5-1 * *", false},
                    ValidityRow{"0 0 9 * * 0", false}, ValidityRow{"0 0 9 * * 7", true},
                    ValidityRow{"0 9 * * 7", true}, ValidityRow{"0 9 * * 8", false},
                    ValidityRow{"0 9 0 * *", false}, ValidityRow{"0 9 32 * *", false},
                    ValidityRow{"0 9 * 0 *", false}, ValidityRow{"0 9 * 13 *", false},
                    ValidityRow{"0 9 ? * ?", true}, ValidityRow{"? 9 * * *", false},
                    ValidityRow{"0 9 * ? *", false}, ValidityRow{"0 9 ?/2 * *", false},
                    ValidityRow{"0 9 * JAN-mar MON-Fri", true},
                    ValidityRow{"0 9 * january,December monday,tues,thurs,Sunday", true},
                    ValidityRow{"0 9 * jan-3 *", false}, ValidityRow{"0 9 * * mon/2", false},
                    ValidityRow{"0 9 * * mon-fri/2", true}, ValidityRow{"0 9 * * monda", false},
                    ValidityRow{"jan 9 * * *", false}, ValidityRow{"0 9 mon * *", false},
                    ValidityRow{"5/15 * * * *", true}, ValidityRow{"10-20/5 * * * *", true},
                    ValidityRow{"1,,2 * * * *", false}, ValidityRow{"1, * * * *", false},
                    ValidityRow{"-1 * * * *", false}, ValidityRow{"1- * * * *", false},
                    ValidityRow{"1-2-3 * * * *", false}, ValidityRow{"*/ * * * *", false},
                    ValidityRow{"0 9 L * *", false}, ValidityRow{"0 9 * * 1#2", false},
                    ValidityRow{"0 0 0 1 1 * 1969", false}, ValidityRow{"0 0 0 1 1 * 2101", false},
                    ValidityRow{"0 0 0 1 1 * 2026-2100/2", true}, ValidityRow{"+1 * * * *", false},
                    ValidityRow{"0 0 9 * * 1-5", true}, ValidityRow{"0 0 9 * * sat-sun", false}),
    quenlow::testing_names::NameByField<&ValidityRow::expr>{});

TEST(CronExpression, WeekdaysCountFromSundayInBothForms) {
  const auto five_zero = try_parse_cron("0 9 * * 0");
  const auto five_seven = try_parse_cron("0 9 * * 7");
  const auto six_one = try_parse_cron("0 0 9 * * 1");
  const auto named = try_parse_cron("0 9 * * SUN");
  // The results are dereferenced below, so a refused text has to end the test here.
  ASSERT_TRUE(five_zero && five_seven && six_one && named);
  EXPECT_EQ(five_zero->days_of_week, 0b0000001);
  EXPECT_EQ(five_seven->days_of_week, 0b0000001);
  EXPECT_EQ(six_one->days_of_week, 0b0000001);
  EXPECT_EQ(named->days_of_week, 0b0000001);
  // With five fields 1 is Monday, so 1-5 sets bits 1 to 5. With six fields 1 is Sunday, so 2-6
  // gives those same bits and 1-5 gives bits 0 to 4, Sunday to Thursday. Names mean the same day
  // in both forms.
  EXPECT_EQ(try_parse_cron("0 9 * * 1-5")->days_of_week, 0b0111110);
  EXPECT_EQ(try_parse_cron("0 0 9 * * 2-6")->days_of_week, 0b0111110);
  EXPECT_EQ(try_parse_cron("0 0 9 * * 1-5")->days_of_week, 0b0011111);
  EXPECT_EQ(try_parse_cron("0 0 9 * * mon-fri")->days_of_week, 0b0111110);
  // 7 folds onto bit 0, so Friday to Sunday sets bits 5, 6 and 0 without counting as a backward
  // range.
  EXPECT_EQ(try_parse_cron("0 9 * * 5-7")->days_of_week, 0b1100001);
  EXPECT_EQ(try_parse_cron("0 9 * * */2")->days_of_week, 0b1010101);
}

TEST(CronExpression, StepsStartWhereTheItemStarts) {
  EXPECT_EQ(try_parse_cron("*/20 * * * *")->minutes, (1ull << 0) | (1ull << 20) | (1ull << 40));
  // A single start with a step runs on to the end of the field, here 50 and 55.
  EXPECT_EQ(try_parse_cron("50/5 * * * *")->minutes, (1ull << 50) | (1ull << 55));
  EXPECT_EQ(try_parse_cron("10-20/5 * * * *")->minutes, (1ull << 10) | (1ull << 15) | (1ull << 20));
  // The star begins at the field's lowest value, which is 1 for days of month, hence 1, 11, 21,
  // 31.
  EXPECT_EQ(try_parse_cron("0 0 */10 * *")->days_of_month,
            (1u << 1) | (1u << 11) | (1u << 21) | (1u << 31));
  // A step longer than the field is valid and leaves just the first value, minute 0.
  EXPECT_EQ(try_parse_cron("*/100 * * * *")->minutes, 1ull);
  EXPECT_FALSE(try_parse_cron("0 0 * feb/3 *"));  // a single name takes no step
}

TEST(CronExpression, FiveFieldsFireAtSecondZero) {
  const auto e = try_parse_cron("* * * * *");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->seconds, 1ull);
  EXPECT_TRUE(e->years.all());
  EXPECT_TRUE(e->every_hour());
  // Hour 23 alone is missing, which is enough to make every_hour false.
  EXPECT_FALSE(try_parse_cron("0 0-22 * * *")->every_hour());
}

}  // namespace
}  // namespace quenlow::services::scheduler
