/*
 * Stores and looks up the user's permission answers in SQLite-style SQL, each call borrowing its
 * own pooled connection. The write adds a row per answer and changes no older one, so the read
 * counts matching rows instead of expecting a single current one.
 */
#include "services/permission/permission_store.h"

#include <exception>
#include <string>

#include "db/pool.h"
#include "support/uuid/uuid.h"

namespace quenlow::services::permission {

bool has_always_allow(const db::Pool& pool, std::string_view chat_id,
                      std::string_view tool_name) noexcept {
  try {
    // Built inside the try because a throw leaving this noexcept function would end the program
    // through std::terminate.
    db::ConnectionRef connection(pool);
    const std::int64_t count =
        connection
            ->prepare(
                "SELECT COUNT(*) FROM tool_permissions WHERE chat_id = $1 AND tool_name = $2 "
                "AND decision = 'allow' AND always_allow = 1")
            .bind_all(chat_id, tool_name)
            .fetch_one([](const db::Row& row) { return row.integer(0); });
    // Duplicates do no harm: three matching rows give 3 > 0, the same answer as one.
    return count > 0;
  } catch (const std::exception&) {
    return false;
  }
}

void record_tool_permission(const db::Pool& pool, std::string_view chat_id,
                            std::string_view tool_name, std::string_view decision,
                            bool always_allow) {
  const std::string id = uuid::new_v4();
  db::ConnectionRef connection(pool);
  connection
      ->prepare(
          "INSERT INTO tool_permissions (id, chat_id, tool_name, decision, always_allow, "
          "created_at) VALUES ($1, $2, $3, $4, $5, datetime('now'))")
      .bind_all(id, chat_id, tool_name, decision, always_allow)
      .run();
}

}  // namespace quenlow::services::permission
