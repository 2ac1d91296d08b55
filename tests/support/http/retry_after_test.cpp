/*
 * Checks the parsing of Retry-After values into a wait, measured from a fixed clock so that the
 * date rows give the same result on each run.
 */
#include "support/http/retry_after.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quenlow::http {
namespace {

using std::chrono::seconds;

// 1999-12-31T23:59:29Z, thirty seconds before the dates below.
const auto kNow = std::chrono::system_clock::from_time_t(946684769);

// An empty wait means the value was not understood, which differs from a wait of zero.
struct Row {
  std::string value;
  std::optional<seconds> wait;
};

TEST(RetryAfter, SecondsOrAnHttpDate) {
  // A number too large to hold saturates at seconds::max(), and a date before kNow gives zero, not
  // a negative wait. A negative number is refused, not raised to zero.
  for (const Row& row : std::vector<Row>{
           {"120", seconds(120)},
           {"0", seconds(0)},
           {" 5\t", seconds(5)},
           {"99999999999999999999999", seconds::max()},
           {"Fri, 31 Dec 1999 23:59:59 GMT", seconds(30)},   // IMF-fixdate
           {"Friday, 31-Dec-99 23:59:59 GMT", seconds(30)},  // RFC 850
           {"Fri Dec 31 23:59:59 1999", seconds(30)},        // asctime
           {"Fri, 31 Dec 1999 23:00:00 GMT", seconds(0)},    // already past
           {"", std::nullopt},
           {"soon", std::nullopt},
           {"-1", std::nullopt},
           {"1.5", std::nullopt},
           {"12 s", std::nullopt},
       }) {
    EXPECT_EQ(parse_retry_after(row.value, kNow), row.wait) << row.value;
  }
}

}  // namespace
}  // namespace quenlow::http
