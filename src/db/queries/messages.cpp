/*
 * Reads, inserts and edits chat messages, ordered within a chat by `sequence`. Reads choose one of
 * three selects by the range asked for and yield records or ready JSON. A sequence comes either
 * from the caller (insert_message) or from the INSERT itself (insert_message_at_end), and the two
 * inserts number their parameters differently.
 */
#include "db/queries.h"
#include "db/row_record.h"
#include "db/row_writer.h"

namespace quenlow::db::queries {

namespace {

constexpr std::string_view kGetMessages =
    "SELECT id, message_id, chat_id, sub_chat_id, sequence, role, parts,\n"
    "                  metadata, searchable_text, created_at, updated_at\n"
    "           FROM messages WHERE chat_id = $1 ORDER BY sequence ASC";

// A page: the last $3 messages below the sequence $2 (any when NULL), put back in order.
constexpr std::string_view kGetLastMessages =
    "SELECT * FROM (SELECT id, message_id, chat_id, sub_chat_id, sequence, role, parts,\n"
    "                  metadata, searchable_text, created_at, updated_at\n"
    "           FROM messages WHERE chat_id = $1 AND ($2 IS NULL OR sequence < $2)\n"
    "           ORDER BY sequence DESC LIMIT $3) ORDER BY sequence ASC";

// The bound is exclusive, so passing the lowest sequence already held fetches only older messages.
constexpr std::string_view kGetMessagesBefore =
    "SELECT id, message_id, chat_id, sub_chat_id, sequence, role, parts,\n"
    "                  metadata, searchable_text, created_at, updated_at\n"
    "           FROM messages WHERE chat_id = $1 AND sequence < $2 ORDER BY sequence ASC";

// `$4` is the sequence here, but the role in kInsertMessageAtEnd; each argument list must follow
// its own statement.
constexpr std::string_view kInsertMessage =
    "INSERT INTO messages (message_id, chat_id, sub_chat_id, sequence, role, parts, metadata, "
    "searchable_text, created_at, updated_at)\n"
    "           VALUES ($1, $2, $3, $4, $5, $6, $7, $8, datetime('now'), datetime('now'))";

// The sequence is allocated in the statement itself, under the database's write lock, so two
// writers of one chat can never take the same one.
constexpr std::string_view kInsertMessageAtEnd =
    "INSERT INTO messages (message_id, chat_id, sub_chat_id, sequence, role, parts, metadata, "
    "searchable_text, created_at, updated_at)\n"
    "           SELECT $1, $2, $3, COALESCE(MAX(sequence), -1) + 1, $4, $5, $6, $7,\n"
    "                  datetime('now'), datetime('now')\n"
    "           FROM messages WHERE chat_id = $2\n"
    "           RETURNING sequence";

}  // namespace

std::vector<Message> get_messages(ConnectionRef db, std::string_view chat_id) {
  return db->prepare(kGetMessages).bind_all(chat_id).fetch_all(read_row<Message>);
}

// With sequences 0 to 9, a bound of 8 and a limit of 3, the inner select takes 7, 6, 5 and the
// outer one returns 5, 6, 7. A limit of 0 gives an empty list, and SQLite treats a negative limit
// as no limit.
json::Written<std::vector<Message>> messages_written(ConnectionRef db, std::string_view chat_id,
                                                     const MessageRange& range) {
  if (range.limit) {
    Statement statement = db->prepare(kGetLastMessages);
    statement.bind("$1", chat_id).bind("$3", *range.limit);
    if (range.before_sequence) {
      statement.bind("$2", *range.before_sequence);
    } else {
      // NULL makes `$2 IS NULL` true, so the sequence test lets every message of the chat through.
      statement.bind("$2", nullptr);
    }
    return write_rows<Message>(statement);
  }
  // The whole chat is read as it always was: no sort beyond the index's order.
  Statement statement = db->prepare(range.before_sequence ? kGetMessagesBefore : kGetMessages);
  statement.bind("$1", chat_id);
  // kGetMessages has no `$2`, so it is bound only when kGetMessagesBefore was chosen.
  if (range.before_sequence) statement.bind("$2", *range.before_sequence);
  return write_rows<Message>(statement);
}

// Stores `message.sequence` as given; keeping it in step with the chat's other messages is up to
// the caller.
void insert_message(ConnectionRef db, const NewMessage& message) {
  db->prepare(kInsertMessage)
      .bind_all(message.message_id, message.chat_id, message.sub_chat_id, message.sequence,
                message.role, message.parts, message.metadata, message.searchable_text)
      .run();
}

// An aggregate without GROUP BY yields one row even for a chat with no messages: MAX is then NULL,
// COALESCE gives -1 and the sequence is 0. With 6 as the largest stored, it is 7. fetch_all steps
// the INSERT to its end, where SQLite commits it if no transaction is open.
std::int32_t insert_message_at_end(ConnectionRef db, const NewMessage& message) {
  const std::vector<std::int64_t> sequences =
      db->prepare(kInsertMessageAtEnd)
          .bind_all(message.message_id, message.chat_id, message.sub_chat_id, message.role,
                    message.parts, message.metadata, message.searchable_text)
          .fetch_all([](const Row& row) { return row.integer(0); });
  if (sequences.empty()) throw row_not_found();
  // SQLite integers are 64-bit, so a chat's sequences must stay within 32 bits for this to return
  // the stored value.
  return static_cast<std::int32_t>(sequences.front());
}

// Matches the `message_id` column, not the row's `id`. An unknown one changes nothing and is not
// reported.
void update_message_parts(ConnectionRef db, std::string_view message_id, std::string_view parts) {
  db->prepare("UPDATE messages SET parts = $1, updated_at = datetime('now') WHERE message_id = $2")
      .bind_all(parts, message_id)
      .run();
}

}  // namespace quenlow::db::queries
