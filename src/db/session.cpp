#include "db/session.h"

#include "db/decode.h"
#include "support/json/io.h"

namespace quenlow::db {

Session Session::from_row(const Row& row) {
  Session session;
  session.id = get<std::string>(row, "id", 0);
  session.chat_id = get<std::string>(row, "chat_id", 1);
  session.workspace_dir = get<std::optional<std::string>>(row, "workspace_dir", 2);
  session.permission_mode = get<std::string>(row, "permission_mode", 3);
  session.model = get<std::optional<std::string>>(row, "model", 4);
  session.status = get<std::string>(row, "status", 5);
  session.created_at = get<std::string>(row, "created_at", 6);
  session.updated_at = get<std::string>(row, "updated_at", 7);
  return session;
}

void Session::serialize(std::string& out) const {
  json::Writer writer(out);
  json::write(writer, *this);
}

std::string Session::to_json_text() const {
  return json::write(*this);
}

}  // namespace quenlow::db
