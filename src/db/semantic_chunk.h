// `SemanticChunk`: one row of `semantic_index` (a chunk of a workspace file and its embedding).
// Never written as JSON.
#pragma once

#include <cstdint>
#include <string>

#include "db/decode.h"
#include "db/row.h"

namespace quenlow::db {

struct SemanticChunk {
  std::int64_t id = 0;
  std::string file_path;
  std::int64_t chunk_index = 0;
  std::string content;
  Bytes vector;  // exactly as stored; the layout is the semantic indexer's
  std::string mtime;

  // Reads every field strictly; throws db::Error at the first that fails.
  static SemanticChunk from_row(const Row& row);
};

inline SemanticChunk map_semantic_chunk_row(const Row& row) {
  return SemanticChunk::from_row(row);
}

}  // namespace quenlow::db
