/*
 * Checks that a flag admits one claim at a time and frees itself when the claim's scope ends, also
 * by an exception.
 */
#include "support/runtime/run_flag.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quenlow::runtime {
namespace {

TEST(RunFlag, OneClaimAtATimeReleasedOnEveryExit) {
  RunFlag flag;
  {
    auto claim = flag.try_claim();
    ASSERT_TRUE(claim);
    EXPECT_TRUE(flag.running());
    EXPECT_FALSE(flag.try_claim());
    // The moved claim keeps the flag taken until the block ends.
    auto moved = std::move(*claim);
  }
  EXPECT_FALSE(flag.running());
  try {
    auto claim = flag.try_claim();
    throw std::runtime_error("index failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(flag.try_claim());
}

}  // namespace
}  // namespace quenlow::runtime
