/*
 * Checks the activity figures and daily logs that are computed from two sources: the reflection
 * log in an agent's memory folder, and the conversation copies in the workspace, dated by their
 * modification time. A fixed "now" is passed in, so the expected dates and labels do not depend on
 * the day the tests run.
 */
#include "services/workspace/activity.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/file_time.h"
#include "db/test_support.h"
#include "services/agent_files/error.h"
#include "services/agent_files/paths.h"
#include "services/agent_files/workspace_key.h"
#include "services/workspace/paths.h"

namespace quenlow::services::workspace {
namespace {

namespace fs = std::filesystem;
using db::testing::TempDir;
using db::testing::write_text;
using std::chrono::days;
using std::chrono::hours;

class ActivityTest : public ::testing::Test {
 protected:
  // The log belongs to one agent and one workspace, so its folder is derived from both.
  fs::path history() const {
    return agent_files::agent_memory_path(data_, "a1", agent_files::workspace_key(ws_.native())) /
           "reflection_log.json";
  }
  // The time is set after the write, since writing would reset it.
  void copy_at(const std::string& name, std::chrono::system_clock::time_point modified) {
    write_text(conversations_dir(ws_) / name, "{}");
    set_mtime(conversations_dir(ws_) / name, modified);
  }

  TempDir temp_;
  fs::path data_ = temp_.path() / "data";
  fs::path ws_ = temp_.path() / "ws";
  // 2026-05-21 10:00 UTC.
  std::chrono::system_clock::time_point now_ = utc_time(2026, 5, 21, 10, 0);
};

TEST_F(ActivityTest, DayLabels) {
  EXPECT_EQ(relative_day_label(0), "今天");
  EXPECT_EQ(relative_day_label(1), "昨天");
  EXPECT_EQ(relative_day_label(2), "2 天前");
  EXPECT_EQ(relative_day_label(89), "89 天前");
  EXPECT_EQ(relative_day_label(-1), "-1 天前");
}

TEST_F(ActivityTest, WithoutHistoryTheTrendHasNinetyEmptyDaysEndingToday) {
  const records::AwarenessActivity activity = awareness_activity(data_, "a1", ws_, now_);
  EXPECT_EQ(activity.today_reviews, 0u);
  EXPECT_EQ(activity.today_memories, 0u);
  EXPECT_EQ(activity.total_reflections, 0u);
  ASSERT_EQ(activity.trend.size(), 90u);
  EXPECT_EQ(activity.trend.back().date, "2026-05-21");
  EXPECT_EQ(activity.trend.back().date_label, "今天");
  EXPECT_EQ(activity.trend[88].date_label, "昨天");
  EXPECT_EQ(activity.trend[87].date_label, "2 天前");
  // Today counts as one of the 90 days: 21 in May, 30 in April, 31 in March and the last 8 of
  // February.
  EXPECT_EQ(activity.trend.front().date, "2026-02-21");
  EXPECT_EQ(activity.trend.front().date_label, "89 天前");
  for (const auto& day : activity.trend) EXPECT_EQ(day.count, 0u);
}

TEST_F(ActivityTest, ReflectionsCountByTheDateTheyWereWrittenWith) {
  // The first five entries have a full, valid time and make up the total. Two fall on 21 May; the
  // one at 23:00 counts although now is 10:00. The entry of 22 May lies after the trend and the
  // one of 2025 before it, so the trend holds 2 + 1 = 3. The rest are skipped one by one without
  // spoiling the log.
  write_text(history(), R"([
    {"time":"2026-05-21 07:00:00","chat_id":"c","summary":"s"},
    {"time":"2026-05-21 23:00:00"},
    {"time":"2026-05-20 12:00:00"},
    {"time":"2026-05-22 00:30:00"},
    {"time":"2025-01-01 00:00:00"},
    {"time":"2026-05-21"},
    {"time":20260521},
    {},
    "2026-05-21 07:00:00",
    {"time":"2026-02-30 10:00:00"}
  ])");
  const records::AwarenessActivity activity = awareness_activity(data_, "a1", ws_, now_);
  EXPECT_EQ(activity.today_reviews, 2u);
  EXPECT_EQ(activity.total_reflections, 5u);
  EXPECT_EQ(activity.trend[89].count, 2u);
  EXPECT_EQ(activity.trend[88].count, 1u);
  std::uint64_t in_trend = 0;
  for (const auto& day : activity.trend) in_trend += day.count;
  EXPECT_EQ(in_trend, 3u);

  // A log that is not a JSON array, or not even valid UTF-8, counts as empty and raises no error.
  for (const char* text : {"{}", "not json", "\xff"}) {
    write_text(history(), text);
    EXPECT_EQ(awareness_activity(data_, "a1", ws_, now_).total_reflections, 0u) << text;
  }
}

TEST_F(ActivityTest, TodaysConversationCopiesAreTodaysMemories) {
  // Nine hours before 10:00 is 01:00 the same day; eleven hours before is 23:00 the day before.
  // The last two are of today but lack the exact extension .json, which leaves one.
  copy_at("a.json", now_ - hours(9));
  copy_at("b.json", now_ - hours(11));  // yesterday in UTC
  copy_at("c.JSON", now_);
  copy_at("d.txt", now_);
  EXPECT_EQ(awareness_activity(data_, "a1", ws_, now_).today_memories, 1u);
}

TEST_F(ActivityTest, DailyLogsGroupCopiesByDayNewestFirst) {
  EXPECT_EQ(daily_logs(ws_, now_).size(), 0u);
  copy_at("a.json", now_ - hours(1));
  copy_at("B.json", now_ - hours(2));
  copy_at("c.json", now_ - days(3));
  copy_at("x.JSON", now_);
  copy_at("y.txt", now_);
  copy_at("z.json", now_ + days(1));
  const auto groups = daily_logs(ws_, now_);
  // Within a day the files are ordered by name, not by time: B comes before a although a is newer.
  // A copy dated tomorrow keeps its own group.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].serialize(), R"({"date":"2026-05-22","date_label":"-1 天前","files":["z"]})");
  EXPECT_EQ(groups[1].serialize(),
            R"({"date":"2026-05-21","date_label":"今天","files":["B","a"]})");
  EXPECT_EQ(groups[2].serialize(), R"({"date":"2026-05-18","date_label":"3 天前","files":["c"]})");
}

}  // namespace
}  // namespace quenlow::services::workspace
