#include "services/indexer/cosine_kernel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace quenlow::services::indexer {
namespace {

std::vector<float> random_values(std::mt19937& random, std::size_t count) {
  std::normal_distribution<float> normal(0.0f, 3.0f);
  std::vector<float> values(count);
  for (float& value : values) value = normal(random);
  return values;
}

// The batched scores equal the scalar definition bit for bit, whatever the dimension.
TEST(CosineKernel, EachLaneMatchesThePlainSumsExactly) {
  std::mt19937 random(7);
  for (const std::size_t dims : {1U, 3U, 4U, 7U, 64U, 1023U, 1024U}) {
    const std::vector<float> query = random_values(random, dims);
    const float na = squared_norm(query);
    const std::vector<float> rows = random_values(random, kScoreLanes * dims);
    float scores[kScoreLanes];
    cosine_scores(query, na, rows.data(), scores);
    for (std::size_t lane = 0; lane < kScoreLanes; ++lane) {
      const float expected =
          cosine_score(query, na, std::span<const float>(rows.data() + lane * dims, dims));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(scores[lane]), std::bit_cast<std::uint32_t>(expected))
          << "dims " << dims << " lane " << lane;
    }
  }
}

TEST(CosineKernel, ZeroNormsScoreZeroAndParallelVectorsOne) {
  const std::vector<float> query{1.0f, 2.0f, 3.0f};
  const float na = squared_norm(query);
  std::vector<float> rows(kScoreLanes * 3, 0.0f);
  for (std::size_t i = 0; i < 3; ++i) rows[3 + i] = 2.0f * query[i];  // lane 1: parallel
  for (std::size_t i = 0; i < 3; ++i) rows[6 + i] = -query[i];        // lane 2: opposite
  float scores[kScoreLanes];
  cosine_scores(query, na, rows.data(), scores);
  EXPECT_EQ(scores[0], 0.0f);
  EXPECT_NEAR(scores[1], 1.0f, 1e-6);
  EXPECT_NEAR(scores[2], -1.0f, 1e-6);
  EXPECT_EQ(cosine_score(std::vector<float>{0.0f, 0.0f}, 0.0f, std::vector<float>{1.0f, 1.0f}),
            0.0f);
}

TEST(CosineKernel, InfinitiesGiveNotANumber) {
  const std::vector<float> query{1.0f, 1.0f};
  const std::vector<float> row{std::numeric_limits<float>::infinity(), 1.0f};
  EXPECT_TRUE(std::isnan(cosine_score(query, squared_norm(query), row)));
}

}  // namespace
}  // namespace quenlow::services::indexer
