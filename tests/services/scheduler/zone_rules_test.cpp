// ZoneRules against Python's zoneinfo, which reads the same zone files independently: the
// offsets of every zone from 2037 to 2046 (past the last change the files list, where the rule
// at each file's end takes over), and wall-clock times around the changes of a set of zones
// with unusual rules.
#include "services/scheduler/zone_rules.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quenlow::services::scheduler {
namespace {

constexpr std::int64_t kFrom = 2114380800;  // 2037-01-01T00:00:00Z
constexpr std::int64_t kTo = 2429913600;    // 2047-01-01T00:00:00Z
constexpr std::int64_t kSampleStep = 7 * 86400;

// Answers of zone_answers.py for `questions`, one line each.
std::vector<std::string> python_answers(const std::vector<std::string>& questions) {
  std::string input = ::testing::TempDir() + "zone_questions_XXXXXX";
  const int fd = mkstemp(input.data());
  EXPECT_GE(fd, 0);
  ::close(fd);
  {
    std::ofstream out(input);
    for (const std::string& question : questions) out << question << '\n';
  }
  const std::string command = "python3 " QUENLOW_ZONE_ANSWERS " < " + input;
  FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::string text;
  char buffer[65536];
  while (pipe != nullptr) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe);
    if (got == 0) break;
    text.append(buffer, got);
  }
  if (pipe != nullptr) {
    EXPECT_EQ(::pclose(pipe), 0) << command;
  }
  std::remove(input.c_str());
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines.size(), questions.size());
  return lines;
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> found;
  std::istringstream in(line);
  for (std::string word; in >> word;) found.push_back(word);
  return found;
}

// The instants where ZoneRules changes the offset in [kFrom, kTo).
std::vector<std::int64_t> changes(const ZoneRules& rules) {
  std::vector<std::int64_t> found;
  for (std::int64_t t = kFrom; t < kTo;) {
    const ZonePeriod period = rules.period_at(t);
    if (period.end >= kTo) break;
    if (rules.offset_at(period.end) != period.offset) found.push_back(period.end);
    t = period.end;
  }
  return found;
}

std::string local_text(const LocalInstants& instants) {
  if (instants.count == 0) return "";
  if (instants.count == 1) return std::to_string(instants.first);
  return std::to_string(instants.first) + " " + std::to_string(instants.second);
}

TEST(ZoneRulesAgainstZoneinfo, OffsetsOfEveryZoneUntil2046) {
  const std::vector<std::string> names = words(python_answers({"zones"}).at(0));
  ASSERT_GT(names.size(), 300U);
  std::vector<std::string> questions;
  std::vector<std::int64_t> ours;
  std::vector<std::string> labels;
  for (const std::string& name : names) {
    const std::optional<ZoneRules> rules = ZoneRules::named(name);
    if (!rules) continue;  // zoneinfo's extra names ("Factory", "posix/…")
    std::vector<std::int64_t> instants;
    for (std::int64_t t = kFrom; t < kTo; t += kSampleStep) instants.push_back(t);
    for (const std::int64_t change : changes(*rules)) {
      instants.push_back(change - 1);
      instants.push_back(change);
    }
    for (const std::int64_t t : instants) {
      questions.push_back("offset " + name + " " + std::to_string(t));
      ours.push_back(rules->offset_at(t));
      labels.push_back(name + " at " + std::to_string(t));
    }
  }
  const std::vector<std::string> answers = python_answers(questions);
  ASSERT_EQ(answers.size(), ours.size());
  int mismatches = 0;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (answers[i] == std::to_string(ours[i])) continue;
    if (++mismatches <= 20) {
      ADD_FAILURE() << labels[i] << ": zoneinfo " << answers[i] << ", ours " << ours[i];
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Daylight saving by the US, EU and southern rules, half-hour saving (Lord Howe), negative rule
// times (Nuuk), rule times past midnight (Jerusalem, Havana), negative saving (Dublin), two
// hours of saving (Troll) and quarter-hour offsets (Chatham).
TEST(ZoneRulesAgainstZoneinfo, WallClockTimesAroundTheChangesAfter2037) {
  const std::vector<std::string> zones = {
      "Europe/Berlin",   "America/New_York", "Australia/Lord_Howe", "America/Nuuk",
      "Asia/Jerusalem",  "America/Havana",   "Europe/Dublin",       "Antarctica/Troll",
      "Pacific/Chatham", "America/Santiago", "Australia/Sydney",    "Asia/Kolkata"};
  std::vector<std::string> questions;
  std::vector<std::string> ours;
  std::vector<std::string> labels;
  for (const std::string& name : zones) {
    const std::optional<ZoneRules> rules = ZoneRules::named(name);
    ASSERT_TRUE(rules) << name;
    std::vector<std::int64_t> locals = {kFrom + 12 * 3600, kTo - 12 * 3600};
    for (const std::int64_t change : changes(*rules)) {
      if (change < 2177452800) continue;  // from 2039 on, past every listed change
      const std::int64_t before = rules->offset_at(change - 1);
      for (int quarter = -10; quarter <= 10; ++quarter) {
        locals.push_back(change + before + quarter * 900);
      }
    }
    for (const std::int64_t local : locals) {
      questions.push_back("local " + name + " " + std::to_string(local));
      ours.push_back(local_text(rules->instants_of(local)));
      labels.push_back(name + " wall clock " + std::to_string(local));
    }
  }
  const std::vector<std::string> answers = python_answers(questions);
  ASSERT_EQ(answers.size(), ours.size());
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(ours[i], answers[i]) << labels[i];
  }
}

}  // namespace
}  // namespace quenlow::services::scheduler
