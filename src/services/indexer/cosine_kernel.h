// Cosine similarity of stored vectors to one query vector, exactly as the plain definition
// gives it: dot = Σ aᵢbᵢ, na = Σ aᵢ², nb = Σ bᵢ², each summed in single precision in index
// order, score = dot / (√na · √nb), 0 when na or nb is 0. Pure; any thread.
#pragma once

#include <cstddef>
#include <span>

namespace quenlow::services::indexer {

// Rows scored by one call of cosine_scores.
inline constexpr std::size_t kScoreLanes = 8;

// Σ aᵢ² in index order.
float squared_norm(std::span<const float> a);

// The score of one row `b` of a.size() values; `na` is squared_norm(a). The reference the
// batched form matches bit for bit.
float cosine_score(std::span<const float> a, float na, std::span<const float> b);

// The scores of kScoreLanes rows of a.size() values each, laid end to end in `rows`, into
// `out`. Each SIMD lane carries one row through the sums in index order, so every score is the
// one cosine_score gives; the rows' values come from a small buffer the caller refills, so the
// vectors are read from memory once.
void cosine_scores(std::span<const float> a, float na, const float* rows, float* out);

}  // namespace quenlow::services::indexer
