// The embeddings endpoint's request body and answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json/record.h"

namespace quenlow::records {

// The request body; written only.
struct EmbeddingRequest {
  std::string model = "jina-embeddings-v4";
  std::vector<std::string> input;  // an answer's `index` is a position in this list

  // Compact JSON.
  std::string serialize() const;

  static constexpr auto json_record() {
    return json::record("EmbeddingRequest", json::field("model", &EmbeddingRequest::model),
                        json::field("input", &EmbeddingRequest::input));
  }
};

// One vector of the answer; both members may be missing or null.
struct EmbeddingData {
  std::optional<std::uint32_t> index;
  std::optional<std::vector<float>> embedding;

  static constexpr auto json_record() {
    return json::record("EmbeddingData", json::field("index", &EmbeddingData::index),
                        json::field("embedding", &EmbeddingData::embedding));
  }
};

// The answer; read only.
struct EmbeddingResponse {
  std::vector<EmbeddingData> data;

  // Throws json::Error; one bad entry fails the whole answer.
  static EmbeddingResponse deserialize(std::string_view text);

  // The vectors in input order: entries without `embedding` dropped, the rest stably sorted by
  // `index`, an entry without one counting as its position in `data`.
  std::vector<std::vector<float>> ordered_vectors() const;

  static constexpr auto json_record() {
    return json::record("EmbeddingResponse", json::field("data", &EmbeddingResponse::data));
  }
};

}  // namespace quenlow::records
