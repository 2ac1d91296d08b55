#include "db/semantic_chunk.h"

namespace quenlow::db {

SemanticChunk SemanticChunk::from_row(const Row& row) {
  SemanticChunk chunk;
  chunk.id = get<std::int64_t>(row, "id", 0);
  chunk.file_path = get<std::string>(row, "file_path", 1);
  chunk.chunk_index = get<std::int64_t>(row, "chunk_index", 2);
  chunk.content = get<std::string>(row, "content", 3);
  chunk.vector = get<Bytes>(row, "vector", 4);
  chunk.mtime = get<std::string>(row, "mtime", 5);
  return chunk;
}

}  // namespace quenlow::db
