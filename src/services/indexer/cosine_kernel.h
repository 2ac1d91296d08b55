// Cosine similarity of stored vectors to one query vector, exactly as the plain definition
// gives it: dot = Σ aᵢbᵢ, na = Σ aᵢ², nb = Σ bᵢ², each summed in single precision in index
// order, score = dot / (√na · √nb), 0 when na or nb is 0. Pure; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace quenlow::services::indexer {

// Rows scored by one call of cosine_scores.
inline constexpr std::size_t kScoreLanes = 8;

// Where each of the rows of one call of cosine_scores lies: a.size() floats in the machine's
// byte order, at any alignment.
using ScoreRows = std::array<const void*, kScoreLanes>;

// Σ aᵢ² in index order.
float squared_norm(std::span<const float> a);

// The score of one row `b` of a.size() values; `na` is squared_norm(a). The reference the
// batched form matches bit for bit.
float cosine_score(std::span<const float> a, float na, std::span<const float> b);

// The scores of the kScoreLanes rows `rows` into `out`, each row read where it lies. Each SIMD
// lane carries one row through the sums in index order, so every score is the one cosine_score
// gives: eight lanes at once where the processor has AVX2, else two groups of four.
void cosine_scores(std::span<const float> a, float na, const ScoreRows& rows, float* out);

// The two kernels cosine_scores chooses from, each there for its tests: two groups of four lanes
// (any processor), and one register of eight lanes (false, with `out` untouched, where the
// processor has no AVX2).
void cosine_scores_by_four(std::span<const float> a, float na, const ScoreRows& rows, float* out);
bool cosine_scores_by_eight(std::span<const float> a, float na, const ScoreRows& rows, float* out);

}  // namespace quenlow::services::indexer
