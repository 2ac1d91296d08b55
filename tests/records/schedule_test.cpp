/*
 * Checks ScheduleSpec, a variant whose kind tag selects one of the alternatives at, every or cron.
 * Most cases read a text and write the result back, so one string comparison covers both the
 * parsed values and the form that is stored. The same type is read from a tagged object, from an
 * array that starts with the tag, and from an already parsed value. The last test looks at the
 * variant directly and at the name schedule_kind gives it.
 */
#include "records/schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/error_text.h"
#include "support/json/json.h"

namespace quenlow::records {
namespace {

struct Row {
  std::string text;
  std::string outcome;  // the schedule written back, or the error text
};

// Reduces a read to one string. If the reader throws, the assignment never happens and the error
// text is returned, otherwise the rewritten schedule is. A row can therefore expect either result
// in the same column.
std::string read_and_write(const std::string& text) {
  std::string outcome;
  const std::string error =
      error_text([&] { outcome = json::write(json::read<ScheduleSpec>(text)); });
  return error.empty() ? outcome : error;
}

TEST(ScheduleSpec, ReadsTheTaggedObject) {
  // The tag may stand anywhere, and keys that do not belong to the chosen kind are ignored even if
  // mistyped or repeated, such as "at":5 in a cron schedule. Values are not checked for meaning:
  // "x" passes as a time and -60000 as an interval. A bad tag is reported where it stands, but a
  // bad field at the closing brace: 1.5 ends at column 29 and the error says 30. An absent
  // skipHolidays reads as false, while null is refused.
  const std::vector<Row> rows = {
      {R"({"kind":"at","at":"2026-03-01T09:30"})", R"({"kind":"at","at":"2026-03-01T09:30"})"},
      {R"({"at":"2026-03-01T09:30","extra":[1],"kind":"at"})",
       R"({"kind":"at","at":"2026-03-01T09:30"})"},
      {R"({"kind":"every","everyMs":-60000})", R"({"kind":"every","everyMs":-60000})"},
      {R"({"everyMs":9223372036854775807,"kind":"every"})",
       R"({"kind":"every","everyMs":9223372036854775807})"},
      {R"({"kind":"cron","expr":"0 9 * * 1-5"})",
       R"({"kind":"cron","expr":"0 9 * * 1-5","tz":null,"skipHolidays":false})"},
      {R"({"skipHolidays":true,"tz":"Asia/Shanghai","expr":"0 9 * * *","kind":"cron"})",
       R"({"kind":"cron","expr":"0 9 * * *","tz":"Asia/Shanghai","skipHolidays":true})"},
      {R"({"kind":"cron","expr":"* * * * *","tz":null,"at":5})",
       R"({"kind":"cron","expr":"* * * * *","tz":null,"skipHolidays":false})"},
      {R"({"kind":"at","at":"x","other":1,"other":2})", R"({"kind":"at","at":"x"})"},

      {R"({"kind":"weekly","day":1})",
       "unknown variant `weekly`, expected one of `at`, `every`, `cron` at line 1 column 16"},
      {R"({"kind":"Cron","expr":"x"})",
       "unknown variant `Cron`, expected one of `at`, `every`, `cron` at line 1 column 14"},
      {R"({"kind":1})",
       "invalid type: integer `1`, expected variant identifier at line 1 column 9"},
      {R"({"kind":null})", "invalid type: null, expected variant identifier at line 1 column 12"},
      {"{}", "missing field `kind` at line 1 column 2"},
      {R"({"expr":"* * * * *"})", "missing field `kind` at line 1 column 20"},
      {R"({"kind":"at","kind":"at","at":"x"})", "duplicate field `kind` at line 1 column 19"},
      {R"({"kind":"cron","expr":"a","expr":"b"})", "duplicate field `expr` at line 1 column 37"},
      {R"({"kind":"at"})", "missing field `at` at line 1 column 13"},
      {R"({"kind":"every","everyMs":1.5})",
       "invalid type: floating point `1.5`, expected i64 at line 1 column 30"},
      {R"({"kind":"every","everyMs":"60000"})",
       "invalid type: string \"60000\", expected i64 at line 1 column 34"},
      {R"({"kind":"every","everyMs":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 46"},
      {R"({"kind":"cron","expr":"x","skipHolidays":null})",
       "invalid type: null, expected a boolean at line 1 column 46"},
      {R"({"kind":"cron","expr":"x","tz":8})",
       "invalid type: integer `8`, expected a string at line 1 column 33"},
      {"null",
       "invalid type: null, expected internally tagged enum ScheduleSpec at line 1 column 4"},
      {R"("cron")",
       "invalid type: string \"cron\", expected internally tagged enum ScheduleSpec at line 1 "
       "column 6"},
      {R"({"kind":"at","at":"x"} 1)", "trailing characters at line 1 column 24"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    // Successful rows compare the normalized text, in which kind comes first and a cron schedule
    // has its tz and skipHolidays written out even when the input left them out.
    EXPECT_EQ(read_and_write(row.text), row.outcome);
  }
}

TEST(ScheduleSpec, ReadsTheArrayForm) {
  // The lengths in the errors leave out the tag, so ["at"] has length 0 and ["at","x","y"] has
  // length 2. For cron the last element may be missing and reads as false, but tz needs an
  // explicit null: ["cron","0 9 * * *"] is refused, although the object form accepts an absent tz.
  // Extra elements are counted and reported at the closing bracket, and an unknown tag right where
  // it ends.
  const std::vector<Row> rows = {
      {R"(["at","2026-03-01T09:30"])", R"({"kind":"at","at":"2026-03-01T09:30"})"},
      {R"(["every",60000])", R"({"kind":"every","everyMs":60000})"},
      {R"(["cron","0 9 * * *",null])",
       R"({"kind":"cron","expr":"0 9 * * *","tz":null,"skipHolidays":false})"},
      {R"(["cron","0 9 * * *","UTC",true])",
       R"({"kind":"cron","expr":"0 9 * * *","tz":"UTC","skipHolidays":true})"},

      {"[]", "missing field `kind` at line 1 column 2"},
      {R"(["weekly"])",
       "unknown variant `weekly`, expected one of `at`, `every`, `cron` at line 1 column 9"},
      {R"(["at"])",
       "invalid length 0, expected struct variant ScheduleSpec::At with 1 element at line 1 column "
       "6"},
      {R"(["every"])",
       "invalid length 0, expected struct variant ScheduleSpec::Every with 1 element at line 1 "
       "column 9"},
      {R"(["cron","0 9 * * *"])",
       "invalid length 1, expected struct variant ScheduleSpec::Cron with 3 elements at line 1 "
       "column 20"},
      {R"(["at","x","y"])", "invalid length 2, expected 1 element in sequence at line 1 column 14"},
      {R"(["cron","e",null,false,1])",
       "invalid length 4, expected 3 elements in sequence at line 1 column 25"},
      {R"(["every",1.5])", "invalid type: floating point `1.5`, expected i64 at line 1 column 13"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(read_and_write(row.text), row.outcome);
  }
}

// Stored schedules are read back from parsed values: same checks, no place.
TEST(ScheduleSpec, ReadsFromAParsedValue) {
  // The array form works here too, and a wrong element type gives the same wording as from text,
  // only without line and column.
  const std::vector<Row> rows = {
      {R"({"kind":"every","everyMs":60000})", R"({"kind":"every","everyMs":60000})"},
      {R"({"kind":"weekly"})", "unknown variant `weekly`, expected one of `at`, `every`, `cron`"},
      {"{}", "missing field `kind`"},
      {"null", "invalid type: null, expected internally tagged enum ScheduleSpec"},
      {R"({"kind":"cron"})", "missing field `expr`"},
      {R"(["at",1])", "invalid type: integer `1`, expected a string"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    // Declared inside the loop so that each row starts empty and cannot pick up the result of the
    // row before.
    std::string outcome;
    const std::string error = error_text(
        [&] { outcome = json::write(json::from_value<ScheduleSpec>(json::parse(row.text))); });
    EXPECT_EQ(error.empty() ? outcome : error, row.outcome);
  }
}

TEST(ScheduleSpec, VariantsAndKinds) {
  const auto cron = json::read<ScheduleSpec>(R"({"kind":"cron","expr":"0 9 * * 1-5","tz":"UTC"})");
  // The pointer refers into cron itself, so cron has to stay alive and unchanged while fields is
  // used.
  const auto* fields = std::get_if<ScheduleCron>(&cron);
  // Stops the test when another alternative is held, because the lines below dereference the
  // pointer.
  ASSERT_NE(fields, nullptr);
  EXPECT_EQ(fields->expr, "0 9 * * 1-5");
  EXPECT_EQ(fields->tz, "UTC");
  EXPECT_FALSE(fields->skip_holidays);
  // The kind names equal the tags used in the JSON, so the two must be changed together.
  EXPECT_EQ(schedule_kind(cron), "cron");
  EXPECT_EQ(schedule_kind(ScheduleSpec{ScheduleAt{"2026-03-01T09:30"}}), "at");
  EXPECT_EQ(schedule_kind(ScheduleSpec{ScheduleEvery{60000}}), "every");
  const auto every = json::read<ScheduleSpec>(R"({"kind":"every","everyMs":-1})");
  // A negative interval is kept as it is, so code that runs schedules cannot assume a positive
  // number.
  EXPECT_EQ(std::get<ScheduleEvery>(every).every_ms, -1);
}

}  // namespace
}  // namespace quenlow::records
