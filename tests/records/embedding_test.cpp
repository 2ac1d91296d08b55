/*
 * Checks the embedding request text and the reading of the answer. Reading is strict:
 * deserialize() either gives a whole EmbeddingResponse or throws with a message and position,
 * which error_text() turns into a string for the table. ordered_vectors() then takes the entries
 * read and returns their vectors in input order.
 */
#include "records/embedding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/error_text.h"

namespace quenlow::records {
namespace {

TEST(EmbeddingRequest, WritesBothKeys) {
  // `model` isn't set here, so its text comes from the record's default.
  EXPECT_EQ((EmbeddingRequest{.input = {"第一段", "two"}}.serialize()),
            R"({"model":"jina-embeddings-v4","input":["第一段","two"]})");
  EXPECT_EQ(EmbeddingRequest{}.serialize(), R"({"model":"jina-embeddings-v4","input":[]})");
}

TEST(EmbeddingResponse, ReadsOrFailsWhole) {
  struct Row {
    std::string text;
    std::string error;  // "" when the text reads
  };
  // Unknown keys are skipped, so an error body fails only at its closing brace, for want of
  // `data`. In an entry both `index` and `embedding` may be absent or null, but an index that is
  // there must fit: 4294967295 is the largest u32 and reads, 4294967296 does not. A duplicate is
  // reported at the closing quote of the second key, column 17 for `data`.
  const std::vector<Row> rows = {
      {R"({"data":[]})", ""},
      {R"({"object":"list","data":[{"index":0,"embedding":[0.5],"object":"embedding"}],"usage":{}})",
       ""},
      {R"({"data":[{},{"index":null,"embedding":null}]})", ""},
      {R"({"error":{"message":"quota"}})", "missing field `data` at line 1 column 29"},
      {R"({"data":[],"data":[]})", "duplicate field `data` at line 1 column 17"},
      {R"({"data":null})", "invalid type: null, expected a sequence at line 1 column 12"},
      {R"({"data":[{"index":-1,"embedding":[]}]})",
       "invalid value: integer `-1`, expected u32 at line 1 column 20"},
      {R"({"data":[{"index":1.5,"embedding":[]}]})",
       "invalid type: floating point `1.5`, expected u32 at line 1 column 21"},
      {R"({"data":[{"index":4294967296}]})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 28"},
      {R"({"data":[{"index":4294967295}]})", ""},
      {R"({"data":[{"index":0,"index":1}]})", "duplicate field `index` at line 1 column 27"},
      {R"({"data":[{"embedding":[],"embedding":[]}]})",
       "duplicate field `embedding` at line 1 column 36"},
      {R"({"data":[{"embedding":[0.1,"x"]}]})",
       "invalid type: string \"x\", expected f32 at line 1 column 30"},
      {R"({"data":[5]})",
       "invalid type: integer `5`, expected struct EmbeddingData at line 1 column 10"},
      {"[]",
       "invalid length 0, expected struct EmbeddingResponse with 1 element at line 1 column 2"},
      {"true",
       "invalid type: boolean `true`, expected struct EmbeddingResponse at line 1 column 4"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(error_text([&] { EmbeddingResponse::deserialize(row.text); }), row.error);
  }
}

TEST(EmbeddingResponse, VectorsComeInInputOrder) {
  using Vectors = std::vector<std::vector<float>>;
  // Entries are sorted by index and those with a null embedding are dropped, so the result can be
  // shorter than `data`. In the last row the entry without an index counts as 1, its position, and
  // so comes before the one with index 5.
  const std::vector<std::pair<std::string, Vectors>> rows = {
      {R"({"data":[{"index":1,"embedding":[1,2]},{"index":0,"embedding":[0.5,-3e-2]}]})",
       {{0.5f, -0.03f}, {1.0f, 2.0f}}},
      {R"({"data":[{"embedding":[2]},{"embedding":[1]}]})", {{2.0f}, {1.0f}}},
      {R"({"data":[{"index":0,"embedding":null},{"index":1,"embedding":[1]}]})", {{1.0f}}},
      // An entry without an index counts as its position in `data`; equal keys keep their order.
      {R"({"data":[{"embedding":[9]},{"index":0,"embedding":[8]},{"index":2,"embedding":[7]}]})",
       {{9.0f}, {8.0f}, {7.0f}}},
      {R"({"data":[{"index":5,"embedding":[5]},{"embedding":[1]}]})", {{1.0f}, {5.0f}}},
  };
  for (const auto& [text, vectors] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(EmbeddingResponse::deserialize(text).ordered_vectors(), vectors);
  }
}

}  // namespace
}  // namespace quenlow::records
