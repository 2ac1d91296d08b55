/*
 * Lists a chat's artifacts and agent references, and adds references without duplicates. Both
 * lists add a second sort key because `created_at` values can tie, which would otherwise leave the
 * order of such rows open.
 */
#include <string>

#include "db/queries.h"
#include "db/row_record.h"
#include "support/uuid/uuid.h"

namespace quenlow::db::queries {

namespace {

// One statement, so the existence test and the insert cannot interleave with another call.
constexpr std::string_view kAddAgentRef =
    "INSERT INTO agent_refs (id, chat_id, kind, name, created_at)\n"
    "           SELECT $1, $2, $3, $4, datetime('now')\n"
    "           WHERE NOT EXISTS (SELECT 1 FROM agent_refs WHERE chat_id = $2 AND kind = $3 AND "
    "name = $4)";

}  // namespace

// A chat without artifacts, or an unknown one, gives an empty list.
std::vector<Artifact> list_artifacts(ConnectionRef db, std::string_view chat_id) {
  return db
      ->prepare(
          "SELECT id, path, kind, tool_name, created_at FROM artifacts WHERE chat_id = $1 ORDER "
          "BY created_at DESC, id DESC")
      .bind_all(chat_id)
      .fetch_all(read_row<Artifact>);
}

std::vector<AgentRef> list_agent_refs(ConnectionRef db, std::string_view chat_id) {
  return db
      ->prepare(
          "SELECT kind, name, created_at FROM agent_refs WHERE chat_id = $1 ORDER BY created_at "
          "DESC, name ASC")
      .bind_all(chat_id)
      .fetch_all(read_row<AgentRef>);
}

// A repeated call inserts nothing: the first row keeps its id and `created_at`, and the new UUID
// is dropped. The same name under another kind counts as a different reference.
void add_agent_ref(ConnectionRef db, std::string_view chat_id, std::string_view kind,
                   std::string_view name) {
  db->prepare(kAddAgentRef).bind_all(uuid::new_v4(), chat_id, kind, name).run();
}

}  // namespace quenlow::db::queries
