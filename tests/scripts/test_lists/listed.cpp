// One case. Its program starts slowly with LISTING_DELAY=SECONDS and fails to start with
// LISTING_FAILS set, as a program on a busy machine or a broken one does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace {

const int kStart = [] {
  if (std::getenv("LISTING_FAILS") != nullptr) std::_Exit(3);
  if (const char* delay = std::getenv("LISTING_DELAY")) sleep(std::atoi(delay));
  return 0;
}();

}  // namespace

TEST(Listed, Passes) {
  EXPECT_EQ(kStart, 0);
}
