#include "db/decode.h"
#include "db/queries.h"

namespace quenlow::db::queries {

std::optional<std::string> get_setting(ConnectionRef db, std::string_view key) {
  return db->prepare("SELECT value FROM app_settings WHERE key = $1")
      .bind("$1", key)
      .fetch_optional([](const Row& row) { return get_at<std::string>(row, 0); });
}

void set_setting(ConnectionRef db, std::string_view key, std::string_view value) {
  db->prepare(
        "INSERT INTO app_settings (key, value) VALUES ($1, $2)\n"
        "           ON CONFLICT(key) DO UPDATE SET value = excluded.value")
      .bind("$1", key)
      .bind("$2", value)
      .run();
}

}  // namespace quenlow::db::queries
