/*
 * Reads and copies rows of the `sessions` table through prepared statements. A fork is built from
 * get_session, called once for the source and once for the new row, so both lookups fail in the
 * same way. Nothing is cached between calls: each result reflects the table when its statement
 * ran.
 */
#include "services/session/session_store.h"

#include "db/error.h"
#include "db/row_record.h"
#include "support/log/logger.h"
#include "support/uuid/uuid.h"

namespace quenlow::services::session {
namespace {

constexpr std::string_view kGetSession =
    "SELECT id, chat_id, workspace_dir, permission_mode, model, status, created_at, updated_at "
    "FROM sessions WHERE id = $1";
// The status and both time stamps are set by the SQL itself, so only five values are bound, in the
// order of $1 to $5.
constexpr std::string_view kForkInsert =
    "INSERT INTO sessions (id, chat_id, workspace_dir, permission_mode, model, status, "
    "created_at, updated_at) VALUES ($1, $2, $3, $4, $5, 'active', datetime('now'), "
    "datetime('now'))";
constexpr std::string_view kListOfFolder =
    "SELECT id, chat_id, workspace_dir, permission_mode, model, status, created_at, updated_at "
    "FROM sessions WHERE workspace_dir = $1 ORDER BY updated_at DESC";
// Rows with an equal updated_at come in no fixed order, as there is no second sort key.
constexpr std::string_view kListOfAll =
    "SELECT id, chat_id, workspace_dir, permission_mode, model, status, created_at, updated_at "
    "FROM sessions ORDER BY updated_at DESC";

}  // namespace

db::Session get_session(db::ConnectionRef db, std::string_view id) {
  return db->prepare(kGetSession).bind_all(id).fetch_one(db::read_row<db::Session>);
}

db::Session fork_session(db::ConnectionRef db, std::string_view source_id) {
  // Has to come before the insert: an unknown source throws here, while the table is still
  // untouched.
  const db::Session source = get_session(*db, source_id);
  const std::string id = uuid::new_v4();
  db->prepare(kForkInsert)
      .bind_all(id, source.chat_id, source.workspace_dir, source.permission_mode, source.model)
      .run();
  log::logger("quenlow::services::session")->info("Forked session {} -> {}", source.id, id);
  // The row is read back because the database made its time stamps, which this function never sees
  // otherwise.
  return get_session(*db, id);
}

std::vector<db::Session> list_sessions(db::ConnectionRef db,
                                       const std::optional<std::string>& workspace_dir) {
  // Only an absent folder lists everything; a present but empty one is still used as a filter.
  if (workspace_dir) {
    return db->prepare(kListOfFolder).bind_all(*workspace_dir).fetch_all(db::read_row<db::Session>);
  }
  return db->prepare(kListOfAll).fetch_all(db::read_row<db::Session>);
}

}  // namespace quenlow::services::session
