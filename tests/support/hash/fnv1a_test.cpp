/*
 * Compares the 64-bit FNV-1a hash of several strings, and its hexadecimal text, with fixed
 * expected values.
 */
#include "support/hash/fnv1a.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenlow::hash {
namespace {

// Checked while compiling, so fnv1a_64 must stay usable in constant expressions.
static_assert(fnv1a_64("") == 0xcbf29ce484222325ULL);
static_assert(fnv1a_64("a") == 0xaf63dc4c8601ec8cULL);

struct HashCase {
  std::string input;
  std::uint64_t hash;
  // Lower-case, without a prefix and sixteen digits long in each row; a hash below 2^60 needs
  // padding.
  std::string hex;
};

TEST(Fnv1aTest, HashesBytesWithThePublishedParameters) {
  const std::vector<HashCase> cases = {
      {"", 0xcbf29ce484222325ULL, "cbf29ce484222325"},
      {"a", 0xaf63dc4c8601ec8cULL, "af63dc4c8601ec8c"},
      {"foobar", 0x85944171f73967e8ULL, "85944171f73967e8"},
      {"中文", 0x514dcc99d8cadec5ULL, "514dcc99d8cadec5"},
      {"k0", 0x08be0e07b562230eULL, "08be0e07b562230e"},  // leading zero digit kept
      {"c:/users/me/project", 0x0f4dc636b194955cULL, "0f4dc636b194955c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fnv1a_64(c.input), c.hash) << c.input;
    EXPECT_EQ(fnv1a_64_hex(c.input), c.hex) << c.input;
  }
}

}  // namespace
}  // namespace quenlow::hash
