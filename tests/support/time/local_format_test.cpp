/*
 * Checks local-time formatting under zones set through TZ, so that the results do not depend on
 * the machine. The fixture saves TZ when it is built, a test picks its zone with use_zone, and
 * TearDown restores the saved one. Expected texts cover day and year changes caused by the offset;
 * a last test checks only the shape of current-time output.
 */
#include "support/time/local_format.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "support/time/utc_format.h"
#include "time_test_support.h"

namespace quenlow::timefmt {
namespace {

using namespace std::chrono_literals;
using testing::Clock;
using testing::utc;

// Runs each test under a fixed local zone and puts the process's zone back afterwards.
class LocalFormatTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  // TZ uses the POSIX sign, which counts hours west of Greenwich: "CST-8" is 8 hours ahead of UTC
  // and "EST5" is 5 behind. tzset makes the C library read the new value.
  void use_zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }

 private:
  // Copied into a string, because a later setenv may invalidate the pointer getenv returned. It is
  // empty when TZ was unset, so TearDown can unset it again.
  std::optional<std::string> saved_ =
      std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
};

// True when `text` has the shape of `pattern`, where '9' stands for any digit.
bool has_shape(const std::string& text, const std::string& pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast matters because isdigit is undefined for negative char values.
    const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) return false;
  }
  return true;
}

TEST_F(LocalFormatTest, WritesLogStampsInLocalTime) {
  use_zone("CST-8");
  EXPECT_EQ(local_log_stamp(utc(2026, 3, 14, 1, 5, 7, 42ms)), "03-14 09:05:07.042");
  // Milliseconds are cut, not rounded: 999900us prints as .999 and does not carry into the next
  // second.
  EXPECT_EQ(local_log_stamp(utc(2026, 3, 14, 1, 5, 7, 999900us)), "03-14 09:05:07.999");
  EXPECT_EQ(local_log_stamp(utc(2026, 12, 31, 20, 0, 0)), "01-01 04:00:00.000");
  // One millisecond before the epoch is 23:59:59.999 UTC, so the stamp must round down and not
  // towards zero.
  EXPECT_EQ(local_log_stamp(Clock::time_point{} - 1ms), "01-01 07:59:59.999");

  use_zone("UTC0");
  EXPECT_EQ(local_log_stamp(utc(2026, 3, 14, 1, 5, 7, 42ms)), "03-14 01:05:07.042");
}

TEST_F(LocalFormatTest, WritesLocalDateTimes) {
  use_zone("CST-8");
  EXPECT_EQ(local_datetime(utc(2026, 12, 14, 0, 5, 9)), "2026-12-14 08:05:09");
  EXPECT_EQ(local_datetime(utc(2026, 12, 31, 20, 0, 0)), "2027-01-01 04:00:00");
  EXPECT_EQ(format_local(utc(2026, 3, 7, 1, 5, 0), "%Y-%m-%d %H:%M"), "2026-03-07 09:05");
  EXPECT_EQ(format_local(utc(2026, 3, 7, 1, 5, 0), "%m-%d"), "03-07");

  use_zone("EST5");
  EXPECT_EQ(local_datetime(utc(2026, 1, 1, 3, 0, 0)), "2025-12-31 22:00:00");
  // UTC texts do not follow the local zone.
  EXPECT_EQ(utc_sqlite_now(utc(2026, 1, 1, 3, 0, 0)), "2026-01-01 03:00:00");
}

TEST_F(LocalFormatTest, NowVariantsHaveTheirShapes) {
  EXPECT_TRUE(has_shape(local_log_stamp(), "99-99 99:99:99.999")) << local_log_stamp();
  EXPECT_TRUE(has_shape(local_datetime(), "9999-99-99 99:99:99")) << local_datetime();
}

}  // namespace
}  // namespace quenlow::timefmt
