// Ranking the chunks of the semantic index by cosine similarity to a query vector.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "db/pool.h"

namespace quenlow::services::indexer {

struct SemanticHit {
  std::string file_path;
  std::string content;
  float score = 0.0f;
};

// Scores every row of `semantic_index` against `query` and answers the `top_k` best, highest
// score first; equal scores keep the table's order, NaN scores come last. A row whose vector is
// not a whole number of floats is left out; one of another length than the query (or both
// empty) scores 0. Every call reads every vector, each where SQLite holds it. Big tables are
// scanned in blocks of ids on several pooled connections at once, the calling thread one of
// them. Throws db::Error. Blocking; any thread.
std::vector<SemanticHit> search_semantic_index(const db::Pool& pool, std::span<const float> query,
                                               std::size_t top_k);

}  // namespace quenlow::services::indexer
