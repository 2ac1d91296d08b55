// Compiled with -ffp-contract=off: a fused multiply-add would round differently from the
// definition's separate product and sum.
#include "services/indexer/cosine_kernel.h"

#include <cmath>
#include <cstring>

namespace quenlow::services::indexer {
namespace {

// Four lanes of single precision; GCC and clang lower these to SSE on x86-64 and NEON on ARM.
using Lanes = float __attribute__((vector_size(16)));

// The four floats from index `i` of the row at `row`.
Lanes load(const void* row, std::size_t i) {
  Lanes lanes;
  std::memcpy(&lanes, static_cast<const char*>(row) + i * sizeof(float), sizeof lanes);
  return lanes;
}

float value_at(const void* row, std::size_t i) {
  float value;
  std::memcpy(&value, static_cast<const char*>(row) + i * sizeof(float), sizeof value);
  return value;
}

float finish(float dot, float na, float nb) {
  if (na == 0.0f || nb == 0.0f) return 0.0f;
  return dot / (std::sqrt(na) * std::sqrt(nb));
}

// Four rows, one per lane: `dot` and `nb` gain values i … i+3 of every row in index order.
// A 4 × 4 block is loaded row by row and turned so that each vector holds one index of the
// four rows.
inline void accumulate_block(const void* const* rows, std::size_t i, Lanes a0, Lanes a1, Lanes a2,
                             Lanes a3, Lanes& dot, Lanes& nb) {
  const Lanes r0 = load(rows[0], i);
  const Lanes r1 = load(rows[1], i);
  const Lanes r2 = load(rows[2], i);
  const Lanes r3 = load(rows[3], i);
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

// Two groups of four lanes side by side, which keeps four chains of sums in flight.
void cosine_scores_by_four(std::span<const float> a, float na, const ScoreRows& rows, float* out) {
  const std::size_t dims = a.size();
  const void* const* first = rows.data();
  const void* const* second = rows.data() + 4;
  Lanes dot_first{0, 0, 0, 0};
  Lanes nb_first{0, 0, 0, 0};
  Lanes dot_second{0, 0, 0, 0};
  Lanes nb_second{0, 0, 0, 0};
  std::size_t i = 0;
  for (; i + 4 <= dims; i += 4) {
    Lanes query;
    std::memcpy(&query, a.data() + i, sizeof query);
    const Lanes a0 = __builtin_shufflevector(query, query, 0, 0, 0, 0);
    const Lanes a1 = __builtin_shufflevector(query, query, 1, 1, 1, 1);
    const Lanes a2 = __builtin_shufflevector(query, query, 2, 2, 2, 2);
    const Lanes a3 = __builtin_shufflevector(query, query, 3, 3, 3, 3);
    accumulate_block(first, i, a0, a1, a2, a3, dot_first, nb_first);
    accumulate_block(second, i, a0, a1, a2, a3, dot_second, nb_second);
  }
  for (; i < dims; ++i) {
    const Lanes value{a[i], a[i], a[i], a[i]};
    const Lanes c_first{value_at(first[0], i), value_at(first[1], i), value_at(first[2], i),
                        value_at(first[3], i)};
    const Lanes c_second{value_at(second[0], i), value_at(second[1], i), value_at(second[2], i),
                         value_at(second[3], i)};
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

#if defined(__x86_64__) && defined(__ELF__)
#define QUENLOW_COSINE_AVX2 1

namespace {

// Eight lanes of single precision: one AVX register.
using Lanes8 = float __attribute__((vector_size(32)));

// Built for AVX2, with the whole-register loads of a processor that has it (generic tuning
// would split each into two halves).
#define QUENLOW_COSINE_AVX2_TARGET __attribute__((target("avx2")))

// The eight floats from index `i` of the row at `row`, in one register.
QUENLOW_COSINE_AVX2_TARGET __attribute__((always_inline)) inline Lanes8 load8(const void* row,
                                                                              std::size_t i) {
  Lanes8 lanes;
  std::memcpy(&lanes, static_cast<const char*>(row) + i * sizeof(float), sizeof lanes);
  return lanes;
}

// The eight rows in the eight lanes of one register. The 32-byte vectors stay inside functions
// built for AVX2, so none crosses a call built without it.
QUENLOW_COSINE_AVX2_TARGET void scores_by_eight(std::span<const float> a, float na,
                                                const ScoreRows& rows, float* out) {
  const std::size_t dims = a.size();
  Lanes8 dot = {};
  Lanes8 nb = {};
  std::size_t i = 0;
  for (; i + 8 <= dims; i += 8) {
    // An 8 × 8 block loaded row by row, then turned so that c[k] holds index i + k of the rows.
    const Lanes8 x[kScoreLanes] = {load8(rows[0], i), load8(rows[1], i), load8(rows[2], i),
                                   load8(rows[3], i), load8(rows[4], i), load8(rows[5], i),
                                   load8(rows[6], i), load8(rows[7], i)};
    const Lanes8 t0 = __builtin_shufflevector(x[0], x[1], 0, 8, 1, 9, 4, 12, 5, 13);
    const Lanes8 t1 = __builtin_shufflevector(x[0], x[1], 2, 10, 3, 11, 6, 14, 7, 15);
    const Lanes8 t2 = __builtin_shufflevector(x[2], x[3], 0, 8, 1, 9, 4, 12, 5, 13);
    const Lanes8 t3 = __builtin_shufflevector(x[2], x[3], 2, 10, 3, 11, 6, 14, 7, 15);
    const Lanes8 t4 = __builtin_shufflevector(x[4], x[5], 0, 8, 1, 9, 4, 12, 5, 13);
    const Lanes8 t5 = __builtin_shufflevector(x[4], x[5], 2, 10, 3, 11, 6, 14, 7, 15);
    const Lanes8 t6 = __builtin_shufflevector(x[6], x[7], 0, 8, 1, 9, 4, 12, 5, 13);
    const Lanes8 t7 = __builtin_shufflevector(x[6], x[7], 2, 10, 3, 11, 6, 14, 7, 15);
    // Rows 0–3 (u0–u3) and 4–7 (u4–u7) at indices k | k + 4.
    const Lanes8 u0 = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
    const Lanes8 u1 = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    const Lanes8 u2 = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    const Lanes8 u3 = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
    const Lanes8 u4 = __builtin_shufflevector(t4, t6, 0, 1, 8, 9, 4, 5, 12, 13);
    const Lanes8 u5 = __builtin_shufflevector(t4, t6, 2, 3, 10, 11, 6, 7, 14, 15);
    const Lanes8 u6 = __builtin_shufflevector(t5, t7, 0, 1, 8, 9, 4, 5, 12, 13);
    const Lanes8 u7 = __builtin_shufflevector(t5, t7, 2, 3, 10, 11, 6, 7, 14, 15);
    const Lanes8 c[kScoreLanes] = {
        __builtin_shufflevector(u0, u4, 0, 1, 2, 3, 8, 9, 10, 11),
        __builtin_shufflevector(u1, u5, 0, 1, 2, 3, 8, 9, 10, 11),
        __builtin_shufflevector(u2, u6, 0, 1, 2, 3, 8, 9, 10, 11),
        __builtin_shufflevector(u3, u7, 0, 1, 2, 3, 8, 9, 10, 11),
        __builtin_shufflevector(u0, u4, 4, 5, 6, 7, 12, 13, 14, 15),
        __builtin_shufflevector(u1, u5, 4, 5, 6, 7, 12, 13, 14, 15),
        __builtin_shufflevector(u2, u6, 4, 5, 6, 7, 12, 13, 14, 15),
        __builtin_shufflevector(u3, u7, 4, 5, 6, 7, 12, 13, 14, 15),
    };
    for (std::size_t k = 0; k < kScoreLanes; ++k) {
      dot = dot + c[k] * a[i + k];
      nb = nb + c[k] * c[k];
    }
  }
  for (; i < dims; ++i) {
    Lanes8 c;
    for (std::size_t lane = 0; lane < kScoreLanes; ++lane) c[lane] = value_at(rows[lane], i);
    dot = dot + c * a[i];
    nb = nb + c * c;
  }
  for (std::size_t lane = 0; lane < kScoreLanes; ++lane) {
    out[lane] = finish(dot[lane], na, nb[lane]);
  }
}

bool processor_has_avx2() {
  __builtin_cpu_init();  // this may run before the library's own constructor
  return __builtin_cpu_supports("avx2");
}

const bool kHasAvx2 = processor_has_avx2();

}  // namespace
#endif

bool cosine_scores_by_eight(std::span<const float> a, float na, const ScoreRows& rows, float* out) {
#ifdef QUENLOW_COSINE_AVX2
  if (kHasAvx2) {
    scores_by_eight(a, na, rows, out);
    return true;
  }
#endif
  return false;
}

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

void cosine_scores(std::span<const float> a, float na, const ScoreRows& rows, float* out) {
  static_assert(kScoreLanes == 8, "one register of eight lanes, or two groups of four");
  if (!cosine_scores_by_eight(a, na, rows, out)) cosine_scores_by_four(a, na, rows, out);
}

}  // namespace quenlow::services::indexer
