#include "db/queries.h"
#include "db/row_writer.h"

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

// The sequence is allocated in the statement itself, under the database's write lock, so two
// writers of one chat can never take the same one.
constexpr std::string_view kInsertMessageAtEnd =
    "INSERT INTO messages (message_id, chat_id, sub_chat_id, sequence, role, parts, metadata, "
    "searchable_text, created_at, updated_at)\n"
    "           SELECT $1, $2, $3, COALESCE(MAX(sequence), -1) + 1, $5, $6, $7, $8,\n"
    "                  datetime('now'), datetime('now')\n"
    "           FROM messages WHERE chat_id = $2\n"
    "           RETURNING sequence";

// Binds every column but the sequence ($4).
Statement& bind_message(Statement& statement, const NewMessage& message) {
  return statement.bind("$1", message.message_id)
      .bind("$2", message.chat_id)
      .bind("$3", message.sub_chat_id)
      .bind("$5", message.role)
      .bind("$6", message.parts)
      .bind("$7", message.metadata)
      .bind("$8", message.searchable_text);
}

}  // namespace

std::vector<Message> get_messages(ConnectionRef db, std::string_view chat_id) {
  return db->prepare(kGetMessages).bind("$1", chat_id).fetch_all(map_message_row);
}

json::Written<std::vector<Message>> messages_written(ConnectionRef db, std::string_view chat_id) {
  Statement statement = db->prepare(kGetMessages);
  statement.bind("$1", chat_id);
  return write_rows<Message>(statement);
}

void insert_message(ConnectionRef db, const NewMessage& message) {
  Statement statement = db->prepare(kInsertMessage);
  bind_message(statement, message).bind("$4", message.sequence).run();
}

std::int32_t insert_message_at_end(ConnectionRef db, const NewMessage& message) {
  Statement statement = db->prepare(kInsertMessageAtEnd);
  const std::vector<std::int64_t> sequences =
      bind_message(statement, message).fetch_all([](const Row& row) { return row.integer(0); });
  if (sequences.empty()) throw row_not_found();
  return static_cast<std::int32_t>(sequences.front());
}

void update_message_parts(ConnectionRef db, std::string_view message_id, std::string_view parts) {
  db->prepare("UPDATE messages SET parts = $1, updated_at = datetime('now') WHERE message_id = $2")
      .bind("$1", parts)
      .bind("$2", message_id)
      .run();
}

}  // namespace quenlow::db::queries
