/*
 * Checks that new_v4() writes well-formed version 4 UUIDs, that their random digits vary, and that
 * ids made by several threads at once do not repeat.
 */
#include "support/uuid/uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quenlow::uuid {
namespace {

bool is_lower_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Index 14 holds the version digit. Index 19 starts with the variant bits 10, which leaves only 8,
// 9, a or b.
TEST(UuidTest, WritesVersion4InHyphenatedLowerCase) {
  for (int i = 0; i < 200; ++i) {
    const std::string id = new_v4();
    ASSERT_EQ(id.size(), 36u) << id;
    for (std::size_t pos = 0; pos < id.size(); ++pos) {
      if (pos == 8 || pos == 13 || pos == 18 || pos == 23) {
        EXPECT_EQ(id[pos], '-') << id;
      } else {
        EXPECT_TRUE(is_lower_hex(id[pos])) << id;
      }
    }
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
  }
}

TEST(UuidTest, EveryRandomDigitVaries) {
  std::vector<std::set<char>> seen(36);
  for (int i = 0; i < 200; ++i) {
    const std::string id = new_v4();
    for (std::size_t pos = 0; pos < id.size(); ++pos) seen[pos].insert(id[pos]);
  }
  for (std::size_t pos = 0; pos < seen.size(); ++pos) {
    // Skips the four hyphens and the version digit, which are constant. Index 19 stays in, since
    // it still varies among four values.
    if (pos == 8 || pos == 13 || pos == 14 || pos == 18 || pos == 23) continue;
    EXPECT_GT(seen[pos].size(), 1u) << "position " << pos;
  }
}

TEST(UuidTest, IdsFromManyThreadsAreDistinct) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  std::vector<std::vector<std::string>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, t] {
      // Each thread appends only to its own inner vector, and the outer one has its full size
      // beforehand, so no lock is needed.
      for (int i = 0; i < kPerThread; ++i) made[static_cast<std::size_t>(t)].push_back(new_v4());
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::string> all;
  for (const auto& ids : made) all.insert(ids.begin(), ids.end());
  // A repeated id would collapse in the set and leave fewer than 4 * 2000 = 8000.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

}  // namespace
}  // namespace quenlow::uuid
