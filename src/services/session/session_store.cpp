#include "services/session/session_store.h"

#include "db/error.h"
#include "support/log/logger.h"
#include "support/uuid/uuid.h"

namespace quenlow::services::session {
namespace {

constexpr std::string_view kGetSession =
    "SELECT id, chat_id, workspace_dir, permission_mode, model, status, created_at, updated_at "
    "FROM sessions WHERE id = $1";
constexpr std::string_view kForkInsert =
    "INSERT INTO sessions (id, chat_id, workspace_dir, permission_mode, model, status, "
    "created_at, updated_at) VALUES ($1, $2, $3, $4, $5, 'active', datetime('now'), "
    "datetime('now'))";
constexpr std::string_view kListOfFolder =
    "SELECT id, chat_id, workspace_dir, permission_mode, model, status, created_at, updated_at "
    "FROM sessions WHERE workspace_dir = $1 ORDER BY updated_at DESC";
constexpr std::string_view kListOfAll =
    "SELECT id, chat_id, workspace_dir, permission_mode, model, status, created_at, updated_at "
    "FROM sessions ORDER BY updated_at DESC";

}  // namespace

db::Session get_session(db::ConnectionRef db, std::string_view id) {
  return db->prepare(kGetSession).bind("$1", id).fetch_one(db::map_session_row);
}

db::Session fork_session(db::ConnectionRef db, std::string_view source_id) {
  const db::Session source = get_session(*db, source_id);
  const std::string id = uuid::new_v4();
  db->prepare(kForkInsert)
      .bind("$1", id)
      .bind("$2", source.chat_id)
      .bind("$3", source.workspace_dir)
      .bind("$4", source.permission_mode)
      .bind("$5", source.model)
      .run();
  log::logger("quenlow::services::session")->info("Forked session {} -> {}", source.id, id);
  return get_session(*db, id);
}

std::vector<db::Session> list_sessions(db::ConnectionRef db,
                                       const std::optional<std::string>& workspace_dir) {
  if (workspace_dir) {
    return db->prepare(kListOfFolder).bind("$1", *workspace_dir).fetch_all(db::map_session_row);
  }
  return db->prepare(kListOfAll).fetch_all(db::map_session_row);
}

}  // namespace quenlow::services::session
