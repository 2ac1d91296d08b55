/*
 * Reads and writes key/value rows of app_settings, with the workspace folder as one such setting
 * read through get_setting.
 */
#include "db/bound_workspace.h"
#include "db/decode.h"
#include "db/queries.h"
#include "support/text/trim.h"

namespace quenlow::db::queries {

std::optional<std::string> get_setting(ConnectionRef db, std::string_view key) {
  return db->prepare("SELECT value FROM app_settings WHERE key = $1")
      .bind_all(key)
      .fetch_optional([](const Row& row) { return get_at<std::string>(row, 0); });
}

// ConnectionRef can hold a move-only Lease, so it is moved on, not copied. A value of only
// whitespace counts as none; any other is returned untrimmed.
std::optional<std::string> bound_workspace(ConnectionRef db) {
  std::optional<std::string> folder = get_setting(std::move(db), kWorkspaceDirSetting);
  if (folder && text::trim(*folder).empty()) return std::nullopt;
  return folder;
}

// `excluded` is the row the INSERT proposed, so an existing key takes the new value in one
// statement.
void set_setting(ConnectionRef db, std::string_view key, std::string_view value) {
  db->prepare(
        "INSERT INTO app_settings (key, value) VALUES ($1, $2)\n"
        "           ON CONFLICT(key) DO UPDATE SET value = excluded.value")
      .bind_all(key, value)
      .run();
}

}  // namespace quenlow::db::queries
