/*
 * Writes the embedding request as JSON, reads the answer back, and arranges its vectors to match
 * the request's inputs.
 */
#include "records/embedding.h"

#include <algorithm>
#include <utility>

#include "support/json/io.h"

namespace quenlow::records {

std::string EmbeddingRequest::serialize() const {
  return json::write(*this);
}

EmbeddingResponse EmbeddingResponse::deserialize(std::string_view text) {
  return json::read<EmbeddingResponse>(text);
}

std::vector<std::vector<float>> EmbeddingResponse::ordered_vectors() const {
  std::vector<std::pair<std::uint64_t, const std::vector<float>*>> kept;
  for (std::size_t position = 0; position < data.size(); ++position) {
    const EmbeddingData& entry = data[position];
    if (!entry.embedding) continue;
    // Pointers spare copying the vectors during the sort; `data` is const here, so they stay
    // valid. Entries with indexes 1, none, 0 get keys 1, 1, 0: the third comes first and the other
    // two keep their order.
    kept.emplace_back(entry.index ? *entry.index : position, &*entry.embedding);
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::vector<float>> vectors;
  vectors.reserve(kept.size());
  for (const auto& [index, vector] : kept) vectors.push_back(*vector);
  return vectors;
}

}  // namespace quenlow::records
