/*
 * Checks that a slot starts empty, returns the last value set, and keeps it when it is read.
 */
#include "support/runtime/shared_slot.h"

#include <gtest/gtest.h>

#include <string>

namespace quenlow::runtime {
namespace {

TEST(SharedSlot, HoldsNoneUntilSetThenTheLastValue) {
  SharedSlot<std::string> slot;
  EXPECT_FALSE(slot.get());
  slot.set("a");
  slot.set("b");
  EXPECT_EQ(slot.get(), "b");
  EXPECT_EQ(slot.get(), "b");
}

}  // namespace
}  // namespace quenlow::runtime
