// Moves an older `todos` table, keyed by `id` alone, to the key (chat_id, id), so two chats
// may each hold a to-do of the same id.
#pragma once

#include "db/connection.h"

namespace quenlow::db::init {

// Rebuilds `todos` when its key is not (chat_id, id), keeping every row with its rowid, in one
// transaction with foreign-key checks off for the copy; returns whether it rebuilt. A current
// table is left as it is. Throws db::Error; a failed rebuild leaves the table as it was.
bool migrate_todo_key(Connection& connection);

}  // namespace quenlow::db::init
