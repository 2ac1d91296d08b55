// `SemanticChunk`: one row of `semantic_index` (a chunk of a workspace file and its embedding).
// Never written as JSON: its field table lists the columns read_row reads.
#pragma once

#include <cstdint>
#include <string>

#include "db/decode.h"
#include "support/json/record.h"

namespace quenlow::db {

struct SemanticChunk {
  std::int64_t id = 0;
  std::string file_path;
  std::int64_t chunk_index = 0;
  std::string content;
  Bytes vector;  // exactly as stored; the layout is the semantic indexer's
  std::string mtime;

  static constexpr auto json_record() {
    using json::field;
    using T = SemanticChunk;
    return json::record("SemanticChunk", field("id", &T::id), field("file_path", &T::file_path),
                        field("chunk_index", &T::chunk_index), field("content", &T::content),
                        field("vector", &T::vector), field("mtime", &T::mtime));
  }
};

}  // namespace quenlow::db
