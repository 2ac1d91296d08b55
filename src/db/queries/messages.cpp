#include "db/queries.h"

namespace quenlow::db::queries {

namespace {

constexpr std::string_view kGetMessages =
    "SELECT id, message_id, chat_id, sub_chat_id, sequence, role, parts,\n"
    "                  metadata, searchable_text, created_at, updated_at\n"
    "           FROM messages WHERE chat_id = $1 ORDER BY sequence ASC";

constexpr std::string_view kInsertMessage =
    "INSERT INTO messages (message_id, chat_id, sub_chat_id, sequence, role, parts, metadata, "
    "searchable_text, created_at, updated_at)\n"
    "           VALUES ($1, $2, $3, $4, $5, $6, $7, $8, datetime('now'), datetime('now'))";

}  // namespace

std::vector<Message> get_messages(ConnectionRef db, std::string_view chat_id) {
  return db->prepare(kGetMessages).bind("$1", chat_id).fetch_all(map_message_row);
}

void insert_message(ConnectionRef db, const NewMessage& message) {
  db->prepare(kInsertMessage)
      .bind("$1", message.message_id)
      .bind("$2", message.chat_id)
      .bind("$3", message.sub_chat_id)
      .bind("$4", message.sequence)
      .bind("$5", message.role)
      .bind("$6", message.parts)
      .bind("$7", message.metadata)
      .bind("$8", message.searchable_text)
      .run();
}

}  // namespace quenlow::db::queries
