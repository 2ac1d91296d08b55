// `Session`: one row of `sessions` (a working session tied to a chat).
#pragma once

#include <optional>
#include <string>

#include "support/json/record.h"

namespace quenlow::db {

struct Session {
  std::string id;
  std::string chat_id;
  std::optional<std::string> workspace_dir;
  std::string permission_mode;
  std::optional<std::string> model;
  std::string status;
  std::string created_at;
  std::string updated_at;

  void serialize(std::string& out) const;
  std::string to_json_text() const;

  static constexpr auto json_record() {
    using json::field;
    return json::record("Session", field("id", &Session::id), field("chat_id", &Session::chat_id),
                        field("workspace_dir", &Session::workspace_dir),
                        field("permission_mode", &Session::permission_mode),
                        field("model", &Session::model), field("status", &Session::status),
                        field("created_at", &Session::created_at),
                        field("updated_at", &Session::updated_at));
  }
};

}  // namespace quenlow::db
