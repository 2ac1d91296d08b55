#include "services/indexer/cosine_kernel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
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

// The rows laid end to end in `rows`, each `dims` floats.
ScoreRows rows_of(const std::vector<float>& rows, std::size_t dims) {
  ScoreRows pointers;
  for (std::size_t lane = 0; lane < kScoreLanes; ++lane) pointers[lane] = rows.data() + lane * dims;
  return pointers;
}

using Kernel = bool (*)(std::span<const float>, float, const ScoreRows&, float*);

bool through_the_choice(std::span<const float> a, float na, const ScoreRows& rows, float* out) {
  cosine_scores(a, na, rows, out);
  return true;
}

bool by_four(std::span<const float> a, float na, const ScoreRows& rows, float* out) {
  cosine_scores_by_four(a, na, rows, out);
  return true;
}

// Every kernel's scores equal the scalar definition bit for bit, whatever the dimension, with
// each row read where it lies: apart from the others, in any order, at any alignment.
TEST(CosineKernel, EachLaneMatchesThePlainSumsExactly) {
  std::mt19937 random(7);
  for (const Kernel kernel :
       {Kernel{&through_the_choice}, Kernel{&by_four}, Kernel{&cosine_scores_by_eight}}) {
    for (const std::size_t dims : {1U, 3U, 4U, 7U, 8U, 9U, 15U, 16U, 64U, 1023U, 1024U}) {
      const std::vector<float> query = random_values(random, dims);
      const float na = squared_norm(query);
      const std::vector<float> values = random_values(random, kScoreLanes * dims);
      // Each row copied to its own odd offset of a byte buffer, the lanes in reverse order.
      std::vector<unsigned char> scattered(kScoreLanes * (dims * sizeof(float) + 3));
      ScoreRows rows;
      for (std::size_t lane = 0; lane < kScoreLanes; ++lane) {
        unsigned char* at =
            scattered.data() + (kScoreLanes - 1 - lane) * (dims * sizeof(float) + 3) + 1 + lane % 3;
        std::memcpy(at, values.data() + lane * dims, dims * sizeof(float));
        rows[lane] = at;
      }
      for (const ScoreRows& laid : {rows_of(values, dims), rows}) {
        float scores[kScoreLanes];
        if (!kernel(query, na, laid, scores)) continue;  // no AVX2 on this processor
        for (std::size_t lane = 0; lane < kScoreLanes; ++lane) {
          const float expected =
              cosine_score(query, na, std::span<const float>(values.data() + lane * dims, dims));
          EXPECT_EQ(std::bit_cast<std::uint32_t>(scores[lane]),
                    std::bit_cast<std::uint32_t>(expected))
              << "dims " << dims << " lane " << lane;
        }
      }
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
  cosine_scores(query, na, rows_of(rows, 3), scores);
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
