/*
 * Implements the compaction store by passing reads to the shared queries and writing the summary
 * with its own UPDATE.
 */
#include "services/context/compaction_store.h"

#include "db/queries.h"

namespace quenlow::services::context {

std::optional<db::Chat> PoolCompactionStore::get_chat(const std::string& chat_id) {
  return db::queries::get_chat(pool_, chat_id);
}

std::vector<db::Message> PoolCompactionStore::get_messages(const std::string& chat_id) {
  return db::queries::get_messages(pool_, chat_id);
}

// Summary and mark change in one statement, so neither can be stored without the other. An id that
// matches no row updates nothing and is not an SQL error.
void PoolCompactionStore::store_summary(const std::string& chat_id, const std::string& summary,
                                        std::int64_t mark) {
  db::ConnectionRef connection(pool_);
  connection
      ->prepare(
          "UPDATE chats SET context_summary = $1, summary_seq = $2, updated_at = datetime('now') "
          "WHERE id = $3")
      .bind_all(summary, mark, chat_id)
      .run();
}

}  // namespace quenlow::services::context
