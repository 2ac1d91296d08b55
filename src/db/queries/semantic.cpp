/*
 * Removes and adds the stored chunks of indexed files. Replacing a file's chunks takes several
 * statements, so a caller that needs them to appear together must run them on one held connection
 * inside a transaction.
 */
#include "db/queries.h"

namespace quenlow::db::queries {

void delete_semantic_chunks(ConnectionRef db, std::string_view file_path) {
  db->prepare("DELETE FROM semantic_index WHERE file_path = $1").bind_all(file_path).run();
}

void insert_semantic_chunk(ConnectionRef db, std::string_view file_path, std::int64_t chunk_index,
                           std::string_view content, std::span<const std::uint8_t> vector,
                           std::string_view mtime, std::optional<std::int64_t> size) {
  Statement statement = db->prepare(
      "INSERT INTO semantic_index (file_path, chunk_index, content, vector, mtime, size) VALUES "
      "($1, $2, $3, $4, $5, $6)");
  // Covers `$1` to `$5`; `$6` is bound below, as a number or NULL.
  statement.bind_all(file_path, chunk_index, content, vector, mtime);
  if (size) {
    statement.bind("$6", *size);
  } else {
    statement.bind("$6", nullptr);
  }
  statement.run();
}

}  // namespace quenlow::db::queries
