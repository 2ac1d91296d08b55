/*
 * Checks how version texts are parsed and ordered, following the precedence rules of Semantic
 * Versioning. Pairs are compared in both directions, and malformed texts must fail to parse.
 */
#include "services/updater/version_order.h"

#include <gtest/gtest.h>

namespace quenlow::services::updater {
namespace {

struct OrderCase {
  const char* lower;
  const char* higher;
};

class VersionOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(VersionOrderTest, OrdersByPrecedence) {
  // Parsing comes first and must succeed, because the results are dereferenced below. In 0.1.9
  // against 0.1.10 the parts compare as numbers, 9 below 10; as text the order would be reversed.
  auto lower = parse_version(GetParam().lower);
  auto higher = parse_version(GetParam().higher);
  ASSERT_TRUE(lower && higher);
  EXPECT_EQ(compare_versions(*lower, *higher), std::strong_ordering::less);
  EXPECT_EQ(compare_versions(*higher, *lower), std::strong_ordering::greater);
}

INSTANTIATE_TEST_SUITE_P(
    Precedence, VersionOrderTest,
    ::testing::Values(OrderCase{"0.1.9", "0.2.0"}, OrderCase{"0.1.9", "0.1.10"},
                      OrderCase{"0.9.9", "1.0.0"}, OrderCase{"1.0.0-alpha", "1.0.0"},
                      OrderCase{"1.0.0-alpha", "1.0.0-alpha.1"},
                      OrderCase{"1.0.0-alpha.1", "1.0.0-alpha.beta"},
                      OrderCase{"1.0.0-beta.2", "1.0.0-beta.11"}, OrderCase{"1.0.0-rc.1", "1.0.0"},
                      OrderCase{"v0.1.9", "v0.2.0"}));

TEST(VersionOrder, BuildMetadataDoesNotCount) {
  EXPECT_EQ(compare_versions(*parse_version("0.1.9+build.7"), *parse_version("0.1.9")),
            std::strong_ordering::equal);
}

TEST(VersionOrder, RefusesWhatIsNotASemanticVersion) {
  // Among these are too few or too many parts, leading zeros, empty identifiers and a leading
  // space. A leading v, by contrast, is accepted above.
  for (const char* text : {"", "0.1", "0.1.9.1", "01.1.9", "0.1.x", "0.1.9-", "0.1.9-01", "0.1.9+",
                           "0.1.9-a..b", " 0.1.9", "latest"}) {
    EXPECT_FALSE(parse_version(text)) << text;
  }
}

}  // namespace
}  // namespace quenlow::services::updater
