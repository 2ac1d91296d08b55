// Compiled with -ffp-contract=off: a fused multiply-add would round differently from the
// definition's separate product and sum.
#include "services/indexer/cosine_kernel.h"

#include <cmath>
#include <cstring>

namespace quenlow::services::indexer {
namespace {

// Four lanes of single precision; GCC and clang lower these to SSE on x86-64 and NEON on ARM.
using Lanes = float __attribute__((vector_size(16)));

Lanes load(const float* from) {
  Lanes lanes;
  std::memcpy(&lanes, from, sizeof lanes);
  return lanes;
}

float finish(float dot, float na, float nb) {
  if (na == 0.0f || nb == 0.0f) return 0.0f;
  return dot / (std::sqrt(na) * std::sqrt(nb));
}

// Four rows, one per lane: `dot` and `nb` gain values i … i+3 of every row in index order.
// A 4 × 4 block is loaded row by row and turned so that each vector holds one index of the
// four rows.
inline void accumulate_block(const float* rows, std::size_t dims, std::size_t i, Lanes a0, Lanes a1,
                             Lanes a2, Lanes a3, Lanes& dot, Lanes& nb) {
  const Lanes r0 = load(rows + i);
  const Lanes r1 = load(rows + dims + i);
  const Lanes r2 = load(rows + 2 * dims + i);
  const Lanes r3 = load(rows + 3 * dims + i);
  const Lanes t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
  const Lanes t1 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
  const Lanes t2 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
  const Lanes t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
  const Lanes c0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  const Lanes c1 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  const Lanes c2 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  const Lanes c3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
  dot = dot + a0 * c0;
  nb = nb + c0 * c0;
  dot = dot + a1 * c1;
  nb = nb + c1 * c1;
  dot = dot + a2 * c2;
  nb = nb + c2 * c2;
  dot = dot + a3 * c3;
  nb = nb + c3 * c3;
}

}  // namespace

float squared_norm(std::span<const float> a) {
  float sum = 0.0f;
  for (const float value : a) sum = sum + value * value;
  return sum;
}

float cosine_score(std::span<const float> a, float na, std::span<const float> b) {
  float dot = 0.0f;
  float nb = 0.0f;
  for (std::size_t i = 0; i < a.size(); ++i) {
    dot = dot + a[i] * b[i];
    nb = nb + b[i] * b[i];
  }
  return finish(dot, na, nb);
}

void cosine_scores(std::span<const float> a, float na, const float* rows, float* out) {
  static_assert(kScoreLanes == 8, "two groups of four lanes");
  const std::size_t dims = a.size();
  const float* second = rows + 4 * dims;
  // Two groups side by side keep four chains of sums in flight, which hides their latency.
  Lanes dot_first{0, 0, 0, 0};
  Lanes nb_first{0, 0, 0, 0};
  Lanes dot_second{0, 0, 0, 0};
  Lanes nb_second{0, 0, 0, 0};
  std::size_t i = 0;
  for (; i + 4 <= dims; i += 4) {
    const Lanes query = load(a.data() + i);
    const Lanes a0 = __builtin_shufflevector(query, query, 0, 0, 0, 0);
    const Lanes a1 = __builtin_shufflevector(query, query, 1, 1, 1, 1);
    const Lanes a2 = __builtin_shufflevector(query, query, 2, 2, 2, 2);
    const Lanes a3 = __builtin_shufflevector(query, query, 3, 3, 3, 3);
    accumulate_block(rows, dims, i, a0, a1, a2, a3, dot_first, nb_first);
    accumulate_block(second, dims, i, a0, a1, a2, a3, dot_second, nb_second);
  }
  for (; i < dims; ++i) {
    const Lanes value{a[i], a[i], a[i], a[i]};
    const Lanes c_first{rows[i], rows[dims + i], rows[2 * dims + i], rows[3 * dims + i]};
    const Lanes c_second{second[i], second[dims + i], second[2 * dims + i], second[3 * dims + i]};
    dot_first = dot_first + value * c_first;
    nb_first = nb_first + c_first * c_first;
    dot_second = dot_second + value * c_second;
    nb_second = nb_second + c_second * c_second;
  }
  for (int lane = 0; lane < 4; ++lane) {
    out[lane] = finish(dot_first[lane], na, nb_first[lane]);
    out[4 + lane] = finish(dot_second[lane], na, nb_second[lane]);
  }
}

}  // namespace quenlow::services::indexer
